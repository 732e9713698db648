// The controls, built from the server's table: a slider with a number box for a number, a
// check box for a toggle, a list for a choice, a box for a text. Moving one calls onMove (a coarse preview);
// letting go calls onSet (the full solid). A row shows only in the modes it belongs to.

function row(parent, control, cls) {
  const div = document.createElement('div');
  div.className = 'row' + (cls ? ' ' + cls : '');
  div.title = control.help;
  parent.appendChild(div);
  return div;
}

export function buildControls(parent, table, onMove, onSet) {
  const inputs = new Map();
  let mode = 0;

  const setValue = (control, value) => {
    const input = inputs.get(control.key);
    if (control.kind === 'toggle') input.checked = value === 1;
    else input.value = String(value);
    if (input.box) input.box.value = String(value);
  };

  let shape = 0;
  const rows = new Map();
  const counts = (control) => control.modes.includes(mode) && control.shapes.includes(shape);
  const showRows = () => { for (const control of table) rows.get(control.key).hidden = !counts(control); };
  // A new mode takes the defaults of its own (a lithophane is thinner) and shows its rows.
  const takeModeDefaults = () => {
    for (const control of table) {
      if (control.kind !== 'choice' && control.kind !== 'text' && control.defaults[0] !== control.defaults[1]) setValue(control, control.defaults[mode]);
    }
    showRows();
  };

  for (const control of table) {
    if (control.kind === 'number') {
      const div = row(parent, control);
      const label = document.createElement('span');
      label.textContent = control.label;
      const range = document.createElement('input');
      Object.assign(range, { type: 'range', min: control.min, max: Math.min(control.max, sliderMax(control)), step: control.step,
        value: control.defaults[0], id: 'control-' + control.key });
      const box = document.createElement('input');
      Object.assign(box, { type: 'number', min: control.min, max: control.max, step: control.step, value: control.defaults[0] });
      range.box = box;
      range.addEventListener('input', () => { box.value = range.value; onMove(); });
      range.addEventListener('change', () => onSet());
      box.addEventListener('change', () => { range.value = box.value; onSet(); });
      div.append(label, range, box);
      inputs.set(control.key, range);
    } else if (control.kind === 'toggle') {
      const div = row(parent, control, 'toggle');
      const box = document.createElement('input');
      Object.assign(box, { type: 'checkbox', id: 'control-' + control.key });
      const label = document.createElement('label');
      label.htmlFor = box.id;
      label.textContent = control.label;
      box.addEventListener('change', () => onSet());
      div.append(label, box);
      inputs.set(control.key, box);
    } else if (control.kind === 'text') {
      const div = row(parent, control, 'text');
      const label = document.createElement('span');
      label.textContent = control.label;
      const box = document.createElement('input');
      Object.assign(box, { type: 'text', id: 'control-' + control.key, placeholder: control.help, value: control.text });
      box.addEventListener('change', () => onSet());
      div.append(label, box);
      inputs.set(control.key, box);
    } else {
      const div = row(parent, control);
      const label = document.createElement('span');
      label.textContent = control.label;
      const select = document.createElement('select');
      select.id = 'control-' + control.key;
      control.choices.forEach((name, i) => select.add(new Option(name, String(i))));
      select.addEventListener('change', () => {
        if (control.key === 'mode') {
          mode = Number(select.value);
          takeModeDefaults();
        }
        if (control.key === 'shape') {
          shape = Number(select.value);
          showRows();
        }
        onSet();
      });
      div.append(label, select);
      inputs.set(control.key, select);
    }
    rows.set(control.key, parent.lastElementChild);
  }
  takeModeDefaults();

  return {
    values() {
      const out = {};
      for (const control of table) {
        if (!counts(control)) continue;
        const input = inputs.get(control.key);
        out[control.key] = control.kind === 'toggle' ? (input.checked ? '1' : '0')
          : control.kind === 'number' ? input.box.value : input.value;
      }
      return out;
    },
    mode: () => mode,
  };
}

// Sliders over a useful part of a long range; the box beside takes the rest.
function sliderMax(control) {
  const useful = { width: 300, border: 20, smooth: 5, borderHeight: 20, maxError: 0.2, depth: 10, base: 5,
    diameter: 300, rim: 20, floor: 10, floorHole: 200, hole: 20, height: 300 };
  return useful[control.key] ?? control.max;
}
