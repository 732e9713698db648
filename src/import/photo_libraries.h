// libtiff, libwebp and libheif, opened by their sonames when the first file of theirs is read,
// not when the program starts: libheif alone brings four video codecs, and every run (the
// window, `--version`, a PNG batch) would pay for loading them. Their functions are looked up
// by name, once for the whole run.
#pragma once

#include <libheif/heif.h>
#include <tiffio.h>
#include <webp/decode.h>
#include <webp/demux.h>

#include <string>

namespace relivox {

struct TiffCalls {
  decltype(&::TIFFOpenOptionsAlloc) TIFFOpenOptionsAlloc;
  decltype(&::TIFFOpenOptionsFree) TIFFOpenOptionsFree;
  decltype(&::TIFFOpenOptionsSetErrorHandlerExtR) TIFFOpenOptionsSetErrorHandlerExtR;
  decltype(&::TIFFOpenOptionsSetWarningHandlerExtR) TIFFOpenOptionsSetWarningHandlerExtR;
  decltype(&::TIFFOpenOptionsSetMaxSingleMemAlloc) TIFFOpenOptionsSetMaxSingleMemAlloc;
  decltype(&::TIFFClientOpenExt) TIFFClientOpenExt;
  decltype(&::TIFFClose) TIFFClose;
  decltype(&::TIFFGetField) TIFFGetField;
  decltype(&::TIFFGetFieldDefaulted) TIFFGetFieldDefaulted;
  decltype(&::TIFFIsTiled) TIFFIsTiled;
  decltype(&::TIFFReadRGBAImageOriented) TIFFReadRGBAImageOriented;
  decltype(&::TIFFScanlineSize) TIFFScanlineSize;
  decltype(&::TIFFReadScanline) TIFFReadScanline;
  decltype(&::TIFFTileSize) TIFFTileSize;
  decltype(&::TIFFReadTile) TIFFReadTile;
};

struct WebpCalls {
  decltype(&::WebPGetFeaturesInternal) WebPGetFeaturesInternal;  // behind WebPGetFeatures
  decltype(&::WebPGetInfo) WebPGetInfo;
  decltype(&::WebPDecodeRGBA) WebPDecodeRGBA;
  decltype(&::WebPFree) WebPFree;
  decltype(&::WebPDemuxInternal) WebPDemuxInternal;  // behind WebPDemux
  decltype(&::WebPDemuxGetChunk) WebPDemuxGetChunk;
  decltype(&::WebPDemuxReleaseChunkIterator) WebPDemuxReleaseChunkIterator;
  decltype(&::WebPDemuxDelete) WebPDemuxDelete;
};

struct HeifCalls {
  decltype(&::heif_context_alloc) heif_context_alloc;
  decltype(&::heif_context_free) heif_context_free;
  decltype(&::heif_context_read_from_memory_without_copy) heif_context_read_from_memory_without_copy;
  decltype(&::heif_context_get_primary_image_handle) heif_context_get_primary_image_handle;
  decltype(&::heif_image_handle_release) heif_image_handle_release;
  decltype(&::heif_image_handle_get_width) heif_image_handle_get_width;
  decltype(&::heif_image_handle_get_height) heif_image_handle_get_height;
  decltype(&::heif_decode_image) heif_decode_image;
  decltype(&::heif_image_release) heif_image_release;
  decltype(&::heif_image_get_plane_readonly) heif_image_get_plane_readonly;
  decltype(&::heif_image_get_width) heif_image_get_width;
  decltype(&::heif_image_get_height) heif_image_get_height;
};

// The calls, or nullptr with the reason in `error` (one line); opened by the first caller.
const TiffCalls* TiffLibrary(std::string& error);
const WebpCalls* WebpLibrary(std::string& error);
const HeifCalls* HeifLibrary(std::string& error);

}  // namespace relivox
