// The page: an 80 x 25 terminal, talking to the program's telnet service
// through the bridge's WebSocket. The terminal fits the window by its font
// size, never by its number of cells.
import { Terminal } from '../xterm/xterm.mjs';
import { TelnetClient } from './telnet.js';

const COLUMNS = 80;
const ROWS = 25;

// The CGA palette, in ANSI's order: the program's own 16 colours.
const theme = {
  background: '#000000', foreground: '#aaaaaa', cursor: '#aaaaaa',
  black: '#000000', red: '#aa0000', green: '#00aa00', yellow: '#aa5500',
  blue: '#0000aa', magenta: '#aa00aa', cyan: '#00aaaa', white: '#aaaaaa',
  brightBlack: '#555555', brightRed: '#ff5555', brightGreen: '#55ff55', brightYellow: '#ffff55',
  brightBlue: '#5555ff', brightMagenta: '#ff55ff', brightCyan: '#55ffff', brightWhite: '#ffffff',
};

const terminal = new Terminal({
  cols: COLUMNS,
  rows: ROWS,
  theme,
  fontFamily: '"DejaVu Sans Mono", monospace',
  fontSize: 16,
  lineHeight: 1,
  letterSpacing: 0,
  scrollback: 0,
  drawBoldTextInBrightColors: true,  // the ANSI-BBS dialect's bright colours
  fontWeightBold: 'normal',
  minimumContrastRatio: 1,
});
terminal.open(document.getElementById('terminal'));

const state = document.getElementById('state');
const again = document.getElementById('again');
const appgen = { terminal, socket: null, telnet: null };
window.appgen = appgen;

// The largest font size at which 80 x 25 cells fit the window.
function fit() {
  const status = document.getElementById('status').offsetHeight + 16;
  let size = 16;
  for (let tries = 0; tries < 4; ++tries) {
    const cell = terminal.element.querySelector('.xterm-screen');
    const width = cell ? cell.offsetWidth / size : 0.6 * COLUMNS;
    const height = cell ? cell.offsetHeight / size : 1.2 * ROWS;
    if (width <= 0 || height <= 0) break;
    const next = Math.max(4, Math.floor(Math.min(window.innerWidth / width, (window.innerHeight - status) / height)));
    if (next === size) break;
    size = next;
    terminal.options.fontSize = size;
  }
}

function connect() {
  terminal.reset();
  const telnet = new TelnetClient({ columns: COLUMNS, rows: ROWS, terminalType: 'xterm' });
  const scheme = location.protocol === 'https:' ? 'wss:' : 'ws:';
  const socket = new WebSocket(`${scheme}//${location.host}${location.pathname.replace(/[^/]*$/, '')}websockify`, ['binary']);
  socket.binaryType = 'arraybuffer';
  appgen.socket = socket;
  appgen.telnet = telnet;
  state.textContent = 'Connecting';
  again.hidden = true;
  socket.onopen = () => {
    state.textContent = 'Connected';
    terminal.focus();
  };
  socket.onmessage = (event) => {
    const { display, reply } = telnet.receive(new Uint8Array(event.data));
    if (display.length > 0) terminal.write(display);
    if (reply.length > 0) socket.send(reply);
  };
  socket.onclose = () => {
    if (appgen.socket !== socket) return;
    state.textContent = 'Connection closed';
    again.hidden = false;
  };
}

// xterm.js sends Backspace as 0x7F but Ctrl+Backspace (and Ctrl+H) as 0x08;
// the program takes a caller's 0x08 to mean its Backspace sends 0x08, and
// from then on its 0x7F as Del. Both go as 0x7F, so Backspace stays Backspace.
const typed = (keys) => {
  const data = keys === '\b' ? '\x7f' : keys;
  const socket = appgen.socket;
  if (socket && socket.readyState === WebSocket.OPEN) socket.send(appgen.telnet.send(data));
};
terminal.onData(typed);
terminal.onBinary((data) => typed(Uint8Array.from(data, (c) => c.charCodeAt(0))));
again.addEventListener('click', connect);
window.addEventListener('resize', fit);
document.fonts.ready.then(fit);
fit();
connect();
