// The web console: a tile for every live node, each with the node's screen in a small
// terminal, and one node's console full size with the sysop's keys. Each node has a
// WebSocket of its own (/node/<label>), the list of nodes one more (/list).
'use strict';

// The keys as an xterm sends them: what the buttons type.
const keySequences = {
  F2: '\x1bOQ', F3: '\x1bOR', F4: '\x1bOS', F5: '\x1b[15~', F7: '\x1b[18~', F8: '\x1b[19~',
  F9: '\x1b[20~', F10: '\x1b[21~', Esc: '\x1b', Up: '\x1b[A', Down: '\x1b[B', Home: '\x1b[H',
  PgUp: '\x1b[5~', PgDn: '\x1b[6~',
  'Shift-F1': '\x1b[1;2P', 'Shift-F2': '\x1b[1;2Q', 'Shift-F3': '\x1b[1;2R',
  'Shift-F4': '\x1b[1;2S', 'Shift-F5': '\x1b[15;2~', 'Shift-F6': '\x1b[17;2~',
  'Shift-F7': '\x1b[18;2~', 'Shift-F8': '\x1b[19;2~', 'Shift-F9': '\x1b[20;2~',
  'Shift-F10': '\x1b[21;2~',
};
const altKey = /^Alt-([A-Z])$/;

// The PC's sixteen colours, in the order of the ANSI colour numbers.
const pcColours = {
  black: '#000000', red: '#aa0000', green: '#00aa00', yellow: '#aa5500',
  blue: '#0000aa', magenta: '#aa00aa', cyan: '#00aaaa', white: '#aaaaaa',
  brightBlack: '#555555', brightRed: '#ff5555', brightGreen: '#55ff55',
  brightYellow: '#ffff55', brightBlue: '#5555ff', brightMagenta: '#ff55ff',
  brightCyan: '#55ffff', brightWhite: '#ffffff',
  background: '#000000', foreground: '#aaaaaa', cursor: '#aaaaaa',
};
const thumbFont = 8;
const fullFont = 16;

// Every node the page has shown, by label; open to the browser's console.
const nodes = new Map();
window.porticoNodes = nodes;
let opened = null;  // the node shown full size

const $ = id => document.getElementById(id);

function socketAddress(path) {
  return (location.protocol === 'https:' ? 'wss://' : 'ws://') + location.host + path;
}

function minutesText(seconds) {
  const s = Math.max(0, Math.floor(seconds));
  return Math.floor(s / 60) + ':' + String(s % 60).padStart(2, '0');
}

function idleSeconds(node) {
  return node.status ? node.status.idle + (Date.now() - node.statusAt) / 1000 : 0;
}

// The tile's and the console's texts, as the node last said.
function show(node) {
  const s = node.status;
  const q = sel => node.tile.querySelector(sel);
  q('.node').textContent = 'Node ' + node.label;
  q('.caller').textContent = s ? s.caller : '';
  q('.doing').textContent = s ? s.doing : '';
  q('.left').textContent = s ? s.left + ' min left' : '';
  q('.idle').textContent = s && !node.ended ? 'idle ' + minutesText(idleSeconds(node)) : '';
  const ended = q('.ended');
  ended.hidden = !node.ended;
  ended.textContent = node.ended || '';
  node.tile.classList.toggle('over', !!node.ended);
  if (node !== opened) return;
  $('console-title').textContent = 'Node ' + node.label + (s ? ': ' + s.caller : '');
  $('console-about').textContent = s
    ? [s.doing, 'level ' + s.level, s.left + ' min left', 'on ' + s.on + ' min',
       node.ended ? '' : 'idle ' + minutesText(idleSeconds(node))].filter(t => t).join(' · ')
    : '';
  $('console-ended').hidden = !node.ended;
  $('console-ended').textContent = node.ended || '';
  $('keyboard-state').textContent = node.ended ? ''
    : node.typing ? 'Your keys go to the node' : 'Watching: take over to type';
  $('take').textContent = node.typing ? 'Give back' : 'Take over';
  $('take').disabled = !!node.ended;
  for (const b of $('keys').querySelectorAll('button')) b.disabled = !node.typing || !!node.ended;
  node.term.options.disableStdin = !node.typing || !!node.ended;
}

// What the node's server said: the visit's state, whether this page types, how it ended.
function hear(node, said) {
  if (said.status) {
    node.status = said.status;
    node.statusAt = Date.now();
    if (said.status.rows > 0 && said.status.rows !== node.term.rows)
      node.term.resize(80, said.status.rows);
  }
  if ('keyboard' in said) node.typing = said.keyboard;
  if ('ended' in said)
    node.ended = 'The visit on node ' + node.label + ' ended with exit code ' + said.ended + '.';
  else if (said.refused) node.ended = said.refused;
  else if (said.gone) node.ended = 'The visit on node ' + node.label + ' has gone.';
  if (node.ended) node.typing = false;
  show(node);
}

// A message: a 16-bit length, a JSON object of that many bytes, then bytes for the terminal.
function receive(node, data) {
  const length = new DataView(data).getUint16(0);
  if (length > 2) hear(node, JSON.parse(new TextDecoder().decode(new Uint8Array(data, 2, length))));
  const bytes = new Uint8Array(data, 2 + length);
  if (bytes.length) node.term.write(bytes);
}

function send(node, text) {
  if (node.socket && node.socket.readyState === WebSocket.OPEN) node.socket.send(text);
}

// Text with the blink attribute: the terminal draws it still, the page makes it blink.
function markBlinking(node, start, end) {
  const rows = node.box.querySelectorAll('.xterm-rows > div');
  const buffer = node.term.buffer.active;
  for (let y = start; y <= end; y++) {
    const line = buffer.getLine(buffer.viewportY + y);
    if (!rows[y] || !line) continue;
    let x = 0;
    for (const span of rows[y].children) {
      const cell = line.getCell(x);
      span.classList.toggle('blink', !!cell && cell.isBlink() !== 0);
      x += span.textContent.length;
    }
  }
}

function makeNode(label) {
  const tile = $('tile').content.firstElementChild.cloneNode(true);
  tile.dataset.node = label;
  const node = {label, tile, box: document.createElement('div'), status: null, statusAt: 0,
                typing: false, ended: null, socket: null};
  node.box.className = 'terminal-box';
  tile.querySelector('.thumb').append(node.box);
  tile.querySelector('.tile-open').addEventListener('click', () => openConsole(node));
  const tiles = [...$('grid').children];
  const after = tiles.find(t => labelBefore(label, t.dataset.node));
  $('grid').insertBefore(tile, after || null);
  node.term = new Terminal({
    cols: 80, rows: 25, fontSize: thumbFont, lineHeight: 1,
    fontFamily: '"DejaVu Sans Mono", "Liberation Mono", monospace',
    theme: pcColours, scrollback: 0, cursorBlink: false, disableStdin: true,
    drawBoldTextInBrightColors: false, allowProposedApi: true,
  });
  node.term.open(node.box);
  node.term.onData(data => { if (node.typing) send(node, 'k' + data); });
  node.term.onRender(range => markBlinking(node, range.start, range.end));
  nodes.set(label, node);
  return node;
}

// A node's WebSocket, anew when the node comes back after its visit ended.
function connect(node) {
  node.status = null;
  node.typing = false;
  node.ended = null;
  node.term.reset();
  const socket = new WebSocket(socketAddress('/node/' + encodeURIComponent(node.label)));
  socket.binaryType = 'arraybuffer';
  socket.onmessage = e => receive(node, e.data);
  socket.onclose = () => {
    if (node.socket !== socket) return;
    node.socket = null;
    if (!node.ended) hear(node, {gone: true});
  };
  node.socket = socket;
  show(node);
}

function labelBefore(a, b) {
  const na = parseInt(a, 10), nb = parseInt(b, 10);
  if (!isNaN(na) && !isNaN(nb) && na !== nb) return na < nb;
  return a < b;
}

// The live nodes: a tile for each that has none, a new connection for one that ended.
function listNodes(labels) {
  for (const label of labels) {
    const node = nodes.get(label) || makeNode(label);
    if (!node.socket) connect(node);
  }
  const live = labels.length;
  $('summary').textContent = live === 0 ? 'No node has a caller.'
    : live === 1 ? 'One node has a caller.' : live + ' nodes have callers.';
}

let listDelay = 1000;
function watchList() {
  const socket = new WebSocket(socketAddress('/list'));
  socket.onopen = () => { listDelay = 1000; };
  socket.onmessage = e => listNodes(JSON.parse(e.data).nodes);
  socket.onclose = () => {
    $('summary').textContent = 'The server does not answer; trying again.';
    setTimeout(watchList, listDelay);
    listDelay = Math.min(listDelay * 2, 30000);
  };
}

function openConsole(node) {
  closeConsole();
  opened = node;
  $('grid').hidden = true;
  $('console').hidden = false;
  $('screen').append(node.box);
  node.term.options.fontSize = fullFont;  // measured where it is shown
  show(node);
  node.term.focus();
}

function closeConsole() {
  if (!opened) return;
  const node = opened;
  opened = null;
  $('console').hidden = true;
  $('grid').hidden = false;
  node.tile.querySelector('.thumb').append(node.box);
  node.term.options.fontSize = thumbFont;
  node.term.options.disableStdin = true;
}

$('back').addEventListener('click', closeConsole);
$('take').addEventListener('click', () => {
  if (opened) send(opened, opened.typing ? 'g' : 't');
  if (opened) opened.term.focus();
});
for (const button of $('keys').querySelectorAll('button')) {
  button.addEventListener('click', () => {
    const key = button.dataset.key;
    const alt = altKey.exec(key);
    if (opened && opened.typing) send(opened, 'k' + (alt ? '\x1b' + alt[1].toLowerCase() : keySequences[key]));
    if (opened) opened.term.focus();
  });
}
// The idle times count on between the node's reports.
setInterval(() => { for (const node of nodes.values()) if (node.status && !node.ended) show(node); }, 1000);
// The address bar keeps no token: the cookie carries it from here on.
history.replaceState(null, '', location.pathname);
watchList();
