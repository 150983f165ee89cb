// The page for a player who cannot see the canvas, through Chromium's accessibility tree as a
// screen reader gets it: the screen's 25 rows as text, the live region that says what changed
// once it holds still, and the keys reaching the game from the screen's text as from the canvas.
// Usage: node reader_test.cjs SITE_DIR   (NODE_PATH must reach puppeteer-core)
'use strict';
const assert = require('assert/strict');
const {kEnter, start, until, waitText, waitRow, openPage, passTitles} =
    require('./page_helpers.cjs');

const site = process.argv[2];

// The accessibility tree's text under the node of the element with this id: every name of its
// nodes, in order, one a line.
async function treeText(cdp, id) {
  const {nodes} = await cdp.send('Accessibility.getFullAXTree');
  const byId = new Map(nodes.map(n => [n.nodeId, n]));
  const {root} = await cdp.send('DOM.getDocument', {depth: -1});
  const find = node => (node.attributes && node.attributes.includes('id') &&
                        node.attributes[node.attributes.indexOf('id') + 1] === id ? node :
                        (node.children || []).map(find).find(Boolean));
  const element = find(root);
  const top = nodes.find(n => n.backendDOMNodeId === element.backendNodeId);
  assert.ok(top && !top.ignored, `#${id} is in the accessibility tree`);
  const lines = [];
  const walk = n => {
    if (n.role && n.role.value === 'StaticText' && n.name) lines.push(n.name.value);
    for (const c of n.childIds || []) if (byId.has(c)) walk(byId.get(c));
  };
  walk(top);
  return {node: top, text: lines.join('\n')};
}

// Each moment of a game: what the page's rows hold and what the live region says once the screen
// holds still, and what it never says.
const moments = [
  {what: 'the names', rows: [/^ *1:$/m, /F1-Help F2-Color F3-Redo .*Enter-Done Esc-Exit/],
   said: /Enter-Done Esc-Exit/, notSaid: /[\u2500-\u259f]/},
  {what: '"Play against the PC?"', rows: [/Play against the PC\?/, /Yes  No/],
   said: /Play against the PC\?[^]*Yes  No[^]*F1-Help Yes No/},
  {what: 'a turn', rows: [/Scorecard/, /Total: +0/],
   said: /PgDn-Turn Hint Enter-Done/},
];

async function main() {
  const {base, browser, close} = await start(site, {viewport: {width: 1366, height: 768}});
  try {
    const page = await openPage(browser, base + '/?resume=no');
    const cdp = await page.target().createCDPSession();
    await cdp.send('Accessibility.enable');
    await cdp.send('DOM.enable');
    // Out of sight, in the tree; the canvas takes keys as an application does.
    const box = await page.$eval('#screen-text', e => {
      const r = e.getBoundingClientRect();
      return r.width * r.height;
    });
    assert.ok(box <= 1, 'the rows take no room on the screen');
    const canvas = await page.$eval('#screen', c => [c.getAttribute('role'),
                                                     c.getAttribute('aria-describedby')]);
    assert.deepEqual(canvas, ['application', 'said']);
    const live = await treeText(cdp, 'said');
    assert.ok(live.node.properties.some(p => p.name === 'live' && p.value.value === 'polite'),
              JSON.stringify(live.node.properties));

    const check = async m => {
      await until(`${m.what}: the rows and what is said`, async () => {
        const rows = (await treeText(cdp, 'screen-text')).text;
        const said = (await treeText(cdp, 'said')).text;
        return m.rows.every(r => r.test(rows)) && m.said.test(said) &&
               !(m.notSaid && m.notSaid.test(said));
      }, 8000, async () => 'rows:\n' + (await treeText(cdp, 'screen-text')).text +
                           '\nsaid:\n' + (await treeText(cdp, 'said')).text);
    };
    await passTitles(page);
    await waitRow(page, 25, 'Done');
    await check(moments[0]);
    // The keys reach the game from the rows too, where a reader may have moved the focus.
    await page.focus('#screen-text');
    await page.keyboard.type('Zub');
    await waitText(page, '1:Zub');
    await page.keyboard.press('Enter');
    await waitText(page, ' 2:');
    await page.keyboard.press('Enter');
    await waitText(page, 'Play against the PC?');
    await check(moments[1]);
    await page.keyboard.press('n');
    await waitText(page, `${kEnter} to start your round #1`);
    await page.keyboard.press('Enter');
    await waitRow(page, 25, 'PgDn-Turn');
    await check(moments[2]);
    assert.deepEqual(page.errors, []);
  } finally {
    await close();
  }
}

main().then(() => console.log('reader test passed'), e => {
  console.error(e.stack || e);
  process.exit(1);
});
