// The page's requests to the studio's server. A view request made stale by a newer one is
// aborted here and refused by the server, so that only the newest is worked on.

const lane = 'view-' + Math.random().toString(36).slice(2);
let sequence = 0;
let inFlight = null;

async function failure(response) {
  try {
    const body = await response.json();
    return Object.assign(new Error(body.error || response.statusText), { body, status: response.status });
  } catch {
    return Object.assign(new Error(response.statusText), { status: response.status });
  }
}

function query(values, extra) {
  return new URLSearchParams({ ...values, ...extra }).toString();
}

export async function getJson(path) {
  const response = await fetch(path);
  if (!response.ok) throw await failure(response);
  return response.json();
}

export async function uploadPhoto(file) {
  const response = await fetch('/api/upload?' + query({ name: file.name }), { method: 'POST', body: file });
  if (!response.ok) throw await failure(response);
  return response.json();
}

// The solid for the view, or null when a newer request took its place.
export async function requestSolid(photo, values, preview) {
  const number = ++sequence;
  if (inFlight) inFlight.abort();
  const controller = new AbortController();
  inFlight = controller;
  try {
    const response = await fetch('/api/relief?' + query(values, { photo, preview: preview ? '1' : '0', lane, seq: number }),
      { method: 'POST', signal: controller.signal });
    if (response.status === 409) return null;
    if (!response.ok) throw await failure(response);
    const summary = JSON.parse(decodeURIComponent(response.headers.get('X-Relief')));
    const bytes = await response.arrayBuffer();
    return number === sequence ? { summary, bytes } : null;
  } catch (e) {
    if (e.name === 'AbortError') return null;
    throw e;
  } finally {
    if (inFlight === controller) inFlight = null;
  }
}

export async function saveFile(photo, values, format, name, overwrite) {
  const response = await fetch('/api/save?' + query(values, { photo, format, name, overwrite: overwrite ? '1' : '0' }),
    { method: 'POST' });
  if (!response.ok) throw await failure(response);
  return response.json();
}

export async function downloadFile(photo, values, format, name) {
  const response = await fetch('/api/download?' + query(values, { photo, format, name }), { method: 'POST' });
  if (!response.ok) throw await failure(response);
  const disposition = response.headers.get('Content-Disposition') || '';
  const match = /filename\*=UTF-8''([^;]+)/.exec(disposition);
  const swapList = response.headers.get('X-Swap-List');
  return { blob: await response.blob(), name: match ? decodeURIComponent(match[1]) : 'relief.' + format,
    swapList: swapList ? decodeURIComponent(swapList) : '' };
}
