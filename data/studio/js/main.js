// The studio's page: the photograph, the controls and the view tied together.
import { buildControls } from './controls.js';
import { downloadFile, getJson, requestSolid, saveFile, uploadPhoto } from './requests.js';
import { createView } from './view.js';

const $ = (id) => document.getElementById(id);
const message = (text, ok) => {
  $('message').textContent = text;
  $('message').className = ok ? 'ok' : '';
};

const view = createView($('view'));
let photo = '';
let controls = null;

async function refresh(preview) {
  if (!photo) return;
  try {
    const answer = await requestSolid(photo, controls.values(), preview);
    if (!answer) return;  // a newer request took its place
    const values = controls.values();
    const s = answer.summary;
    // The light through a lithophane goes by its thickness, which is its height only on a
    // plate lying flat; a curved or upright one is shown lit from the front.
    const lying = (values.shape ?? '0') === '0' && values.upright !== '1';
    const lithophane = values.mode === '1' && lying;
    view.show(answer.bytes, { lithophane, backlit: $('backlight').checked, transmission: Number(values.transmission),
      colour: Boolean(s.colour) });
    $('backlight-toggle').hidden = !lithophane;
    showSwaps(s.colour);
    $('summary').textContent = `${s.size.map((v) => v.toFixed(1)).join(' × ')} mm, ${s.triangles} triangles, ` +
      `max error ${s.maxError} mm, ${s.ms.toFixed(0)} ms${s.preview ? ' (preview, pitch ' + s.pitch.toFixed(2) + ' mm)' : ''}`;
    $('summary').dataset.preview = s.preview ? '1' : '0';
    $('command').value = s.command;
    message('');
  } catch (e) {
    message(e.message);
  }
}

// A colour print's filaments from the bottom up, each from the layer where it is loaded, and
// how near its predicted look comes to the photograph.
function showSwaps(colour) {
  const list = $('swaps');
  list.hidden = !colour;
  list.replaceChildren();
  if (!colour) return;
  colour.filaments.forEach((f, i) => {
    const line = document.createElement('div');
    const swatch = document.createElement('span');
    swatch.className = 'swatch';
    swatch.style.background = f.colour;
    line.append(swatch, i === 0 ? `${f.name} from the bottom` : `${f.name} from layer ${f.layer} (${f.mm} mm)`);
    list.appendChild(line);
  });
  const difference = document.createElement('div');
  difference.className = 'difference';
  difference.textContent = `mean CIEDE2000 ${colour.meanDifference.toFixed(2)} (plain mapping ${colour.plainDifference.toFixed(2)})`;
  list.appendChild(difference);
}

async function choosePhoto(id, name) {
  photo = id;
  $('photo-name').textContent = name;
  $('save-name').placeholder = name.replace(/\.[^.]*$/, '');
  await refresh(false);
}

async function upload(file) {
  message('Reading ' + file.name + '…', true);
  try {
    const answer = await uploadPhoto(file);
    await choosePhoto(answer.photo, answer.name || file.name);
  } catch (e) {
    message(e.message);
  }
}

async function save(format, overwrite) {
  if (!photo) return message('Choose a photograph first.');
  message('Saving…', true);
  try {
    const answer = await saveFile(photo, controls.values(), format, $('save-name').value, overwrite);
    $('command').value = answer.command;
    message('Saved ' + answer.saved + (answer.swaps ? ' and ' + answer.swaps : ''), true);
  } catch (e) {
    if (e.body && e.body.exists && !overwrite && window.confirm(`${e.body.exists} is there already. Replace it?`)) return save(format, true);
    message(e.message);
  }
}

function give(blob, name) {
  const a = document.createElement('a');
  a.href = URL.createObjectURL(blob);
  a.download = name;
  a.click();
  setTimeout(() => URL.revokeObjectURL(a.href), 10000);
}

async function download(format) {
  if (!photo) return message('Choose a photograph first.');
  try {
    const { blob, name, swapList } = await downloadFile(photo, controls.values(), format, $('save-name').value);
    give(blob, name);
    if (swapList) give(new Blob([swapList], { type: 'text/plain' }), name.replace(/\.[^.]*$/, '') + '.swaps.txt');
  } catch (e) {
    message(e.message);
  }
}

async function start() {
  controls = buildControls($('controls'), await getJson('/api/controls'), () => refresh(true), () => refresh(false));
  for (const name of await getJson('/api/photos')) $('photos').add(new Option(name, name));
  $('photos').addEventListener('change', () => $('photos').value && choosePhoto($('photos').value, $('photos').value));
  $('file').addEventListener('change', () => $('file').files[0] && upload($('file').files[0]));
  const drop = $('drop');
  drop.addEventListener('dragover', (e) => { e.preventDefault(); drop.classList.add('over'); });
  drop.addEventListener('dragleave', () => drop.classList.remove('over'));
  drop.addEventListener('drop', (e) => {
    e.preventDefault();
    drop.classList.remove('over');
    if (e.dataTransfer.files[0]) upload(e.dataTransfer.files[0]);
  });
  $('backlight').addEventListener('change', () => refresh(false));
  document.querySelectorAll('[data-save]').forEach((b) => b.addEventListener('click', () => save(b.dataset.save, false)));
  document.querySelectorAll('[data-download]').forEach((b) => b.addEventListener('click', () => download(b.dataset.download)));
  document.body.dataset.ready = '1';
}

start().catch((e) => message(e.message));
