// The studio in a real browser: open the page, see a damaged picture refused, upload a
// photograph, drag a slider until the coarse preview shows and let go for the full solid,
// then save an STL twice (the second time the page asks before it replaces the file), and
// last show a colour print and a cylinder.
// Prints the command line the page shows.
//   node browser_test.mjs PLAYWRIGHT_CORE_FOLDER URL PHOTO SCREENSHOT
import { execFileSync } from 'node:child_process';
import { pathToFileURL } from 'node:url';

const [playwright, url, photo, screenshot] = process.argv.slice(2);
const { chromium } = await import(pathToFileURL(playwright + '/index.mjs').href);
const executablePath = execFileSync('sh', ['-c', 'command -v chromium || command -v chromium-browser'], { encoding: 'utf8' }).trim();
const browser = await chromium.launch({
  executablePath,
  args: ['--disable-gpu', '--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--disable-quic', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync'],
});
const fail = (why) => { throw new Error(why); };
const bound = { timeout: 60000 };
try {
  const page = await browser.newPage({ viewport: { width: 1200, height: 760 } });
  const problems = [];
  page.on('pageerror', (e) => problems.push(e.message));
  await page.goto(url);
  await page.waitForSelector('body[data-ready="1"]', bound);

  // A damaged picture is told on the page; the next one still works.
  await page.setInputFiles('#file', { name: 'broken.png', mimeType: 'image/png', buffer: Buffer.from('\x89PNG\r\n\x1a\n' + 'x'.repeat(64), 'latin1') });
  await page.waitForFunction(() => document.getElementById('message').textContent.startsWith('broken.png: '), null, bound);

  await page.setInputFiles('#file', photo);
  await page.waitForSelector('#view[data-shown="1"]', bound);
  await page.waitForSelector('#summary[data-preview="0"]', bound);
  const before = await page.textContent('#summary');

  // Drag the depth slider: previews while it moves, the full solid once let go.
  const slider = await page.locator('#control-depth').boundingBox();
  const y = slider.y + slider.height / 2;
  await page.mouse.move(slider.x + slider.width * 0.3, y);
  await page.mouse.down();
  for (let i = 1; i <= 10; ++i) await page.mouse.move(slider.x + slider.width * (0.3 + 0.03 * i), y);
  await page.waitForSelector('#summary[data-preview="1"]', bound);
  await page.mouse.up();
  await page.waitForSelector('#summary[data-preview="0"]', bound);
  const after = await page.textContent('#summary');
  if (after === before) fail('the summary did not change: ' + after);

  await page.fill('#save-name', 'from-page');
  await page.click('[data-save="stl"]');
  await page.waitForFunction(() => document.getElementById('message').textContent === 'Saved from-page.stl', null, bound);
  // Again: the page asks, and replaces the file only when told to.
  let asked = '';
  page.once('dialog', (d) => { asked = d.message(); d.accept(); });
  await page.evaluate(() => { document.getElementById('message').textContent = ''; });
  await page.click('[data-save="stl"]');
  await page.waitForFunction(() => document.getElementById('message').textContent === 'Saved from-page.stl', null, bound);
  if (!asked.includes('from-page.stl')) fail('the page did not ask before replacing: ' + asked);
  if (problems.length) fail('errors on the page: ' + problems.join('; '));
  await page.screenshot({ path: screenshot });
  const command = await page.inputValue('#command');

  // A colour print: the view in its predicted colours, the swaps listed under the summary.
  const shown = Number(await page.getAttribute('#view', 'data-shown'));
  await page.selectOption('#control-mode', '2');
  await page.waitForFunction((n) => Number(document.getElementById('view').dataset.shown) > n, shown, bound);
  await page.waitForFunction(() => document.getElementById('swaps').textContent.includes('mean CIEDE2000'), null, bound);
  if (!(await page.isVisible('#control-filaments')) || (await page.isVisible('#control-gamma')))
    fail('the colour mode shows the wrong rows');
  if (!(await page.inputValue('#command')).includes('--filaments')) fail('no --filaments in ' + await page.inputValue('#command'));
  if (problems.length) fail('errors on the page: ' + problems.join('; '));
  await page.screenshot({ path: screenshot.replace(/\.png$/, '-colour.png') });

  // A lamp shade: the cylinder's own rows appear, and its solid comes back.
  await page.selectOption('#control-mode', '1');
  await page.selectOption('#control-shape', '2');
  await page.waitForFunction(() => document.getElementById('command').value.includes('--lithophane --shape cylinder'), null, bound);
  if (!(await page.isVisible('#control-floor')) || (await page.isVisible('#control-angle')))
    fail('the cylinder shows the wrong rows');
  if (problems.length) fail('errors on the page: ' + problems.join('; '));
  await page.screenshot({ path: screenshot.replace(/\.png$/, '-cylinder.png') });
  console.log(command);
} finally {
  await browser.close();
}
