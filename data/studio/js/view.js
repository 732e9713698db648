// The 3D view: the solid from the server's bytes, turned and zoomed with the mouse. A
// lithophane can be seen lit from behind: each vertex as bright as the light its thickness
// lets through. A colour print is shown in the colours the fit predicts for it.
import * as THREE from '../three/build/three.module.js';
import { OrbitControls } from '../three/examples/jsm/controls/OrbitControls.js';

export function createView(canvas) {
  const renderer = new THREE.WebGLRenderer({ canvas, antialias: true, preserveDrawingBuffer: true });
  renderer.setPixelRatio(window.devicePixelRatio);
  const scene = new THREE.Scene();
  scene.background = new THREE.Color(0x20242a);
  const camera = new THREE.PerspectiveCamera(40, 1, 0.1, 10000);
  const controls = new OrbitControls(camera, canvas);
  scene.add(new THREE.HemisphereLight(0xffffff, 0x404050, 0.55));
  const sun = new THREE.DirectionalLight(0xffffff, 0.75);
  sun.position.set(-1, 1.2, 1.6);
  scene.add(sun);
  const lit = new THREE.MeshStandardMaterial({ color: 0xd8d2c4, roughness: 0.75, metalness: 0 });
  const backlit = new THREE.MeshBasicMaterial({ vertexColors: THREE.VertexColors });
  const painted = new THREE.MeshStandardMaterial({ vertexColors: THREE.VertexColors, roughness: 0.8, metalness: 0 });
  let mesh = null;
  let shown = 0;
  let extent = 0;
  let height = 0;

  const render = () => renderer.render(scene, camera);
  const resize = () => {
    const { clientWidth: w, clientHeight: h } = canvas;
    renderer.setSize(w, h, false);
    camera.aspect = w / Math.max(1, h);
    camera.updateProjectionMatrix();
    render();
  };
  window.addEventListener('resize', resize);
  controls.addEventListener('change', render);

  return {
    // bytes: vertex and triangle counts, then float x, y, z and uint32 corners, and for a
    // colour print each vertex's colour as three sRGB bytes.
    show(bytes, look) {
      const counts = new Uint32Array(bytes, 0, 2);
      const positions = new Float32Array(bytes, 8, counts[0] * 3);
      const corners = new Uint32Array(bytes, 8 + counts[0] * 12, counts[1] * 3);
      const geometry = new THREE.BufferGeometry();
      geometry.setAttribute('position', new THREE.BufferAttribute(positions, 3));
      geometry.setIndex(new THREE.BufferAttribute(corners, 1));
      geometry.computeVertexNormals();
      geometry.computeBoundingBox();
      const box = geometry.boundingBox;
      if (look.lithophane) geometry.setAttribute('color', new THREE.BufferAttribute(backlight(positions, look), 3));
      if (look.colour) {
        const srgb = new Uint8Array(bytes, 8 + counts[0] * 12 + counts[1] * 12, counts[0] * 3);
        // The renderer works in the page's own sRGB, as the lit material's colour is given.
        const colours = Float32Array.from(srgb, (c) => c / 255);
        geometry.setAttribute('color', new THREE.BufferAttribute(colours, 3));
      }
      const first = mesh === null;
      if (mesh) {
        scene.remove(mesh);
        mesh.geometry.dispose();
      }
      mesh = new THREE.Mesh(geometry, look.colour ? painted : look.lithophane && look.backlit ? backlit : lit);
      const centre = new THREE.Vector3();
      box.getCenter(centre);
      mesh.position.set(-centre.x, -centre.y, -box.min.z);
      scene.add(mesh);
      // A tall solid (a cylinder, an upright plate) is framed by its height too, seen from its middle.
      const tall = box.max.z - box.min.z;
      const size = Math.max(box.max.x - box.min.x, box.max.y - box.min.y, 1.3 * tall);
      if (first || Math.abs(size - extent) > 0.25 * extent || Math.abs(tall - height) > 0.25 * extent) {
        extent = size;
        height = tall;
        camera.position.set(0, -0.9 * size, tall / 2 + 1.1 * size);
        camera.up.set(0, 0, 1);
        controls.target.set(0, 0, tall / 2);
        controls.update();
      }
      resize();
      canvas.dataset.shown = String(++shown);
    },
  };
}

// Light through each vertex: exp(-mu * thickness) relative to the thinnest part, with mu
// from the share of light 1 mm lets through.
function backlight(positions, look) {
  const mu = -Math.log(look.transmission / 100);
  const n = positions.length / 3;
  let thinnest = Infinity;
  for (let i = 0; i < n; ++i) if (positions[3 * i + 2] > 0) thinnest = Math.min(thinnest, positions[3 * i + 2]);
  const colours = new Float32Array(positions.length);
  for (let i = 0; i < n; ++i) {
    const z = positions[3 * i + 2];
    const light = z > 0 ? Math.exp(-mu * (z - thinnest)) : 0.1;
    colours[3 * i] = light;
    colours[3 * i + 1] = light * 0.93;
    colours[3 * i + 2] = light * 0.8;
  }
  return colours;
}
