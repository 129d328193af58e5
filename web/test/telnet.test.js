// The page's telnet, as a table of bytes in and bytes out; every case also
// fed one byte at a time, since a WebSocket may split anything anywhere.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  TelnetClient, IAC, DO, DONT, WILL, WONT, SB, SE,
  BINARY, ECHO, SUPPRESS_GO_AHEAD, TERMINAL_TYPE, WINDOW_SIZE, MAX_KEPT,
} from '../src/telnet.js';

function receiveWhole(client, bytes) {
  return client.receive(Uint8Array.from(bytes));
}

function receiveSplit(client, bytes) {
  const display = [];
  const reply = [];
  for (const b of bytes) {
    const out = client.receive(Uint8Array.of(b));
    display.push(...out.display);
    reply.push(...out.reply);
  }
  return { display: Uint8Array.from(display), reply: Uint8Array.from(reply) };
}

const bytes = (text) => [...Buffer.from(text, 'latin1')];

const cases = [
  { name: 'plain text shows as it is', input: bytes('Hello'), display: bytes('Hello'), reply: [] },
  { name: 'a doubled IAC is one 0xFF', input: [65, IAC, IAC, 66], display: [65, 255, 66], reply: [] },
  { name: 'commands never show', input: [65, IAC, 241, 66, IAC, 249], display: [65, 66], reply: [] },
  { name: 'CR NUL is a CR', input: [13, 0, 65], display: [13, 65], reply: [] },
  {
    name: 'the options the program asks for are answered',
    input: [IAC, WILL, BINARY, IAC, DO, BINARY, IAC, WILL, SUPPRESS_GO_AHEAD, IAC, DO, SUPPRESS_GO_AHEAD,
      IAC, WILL, ECHO],
    display: [],
    reply: [IAC, DO, BINARY, IAC, WILL, BINARY, IAC, DO, SUPPRESS_GO_AHEAD, IAC, WILL, SUPPRESS_GO_AHEAD,
      IAC, DO, ECHO],
  },
  {
    name: 'the window size is 80 x 25',
    input: [IAC, DO, WINDOW_SIZE],
    display: [],
    reply: [IAC, WILL, WINDOW_SIZE, IAC, SB, WINDOW_SIZE, 0, 80, 0, 25, IAC, SE],
  },
  {
    name: 'the terminal type is xterm',
    input: [IAC, DO, TERMINAL_TYPE, IAC, SB, TERMINAL_TYPE, 1, IAC, SE],
    display: [],
    reply: [IAC, WILL, TERMINAL_TYPE, IAC, SB, TERMINAL_TYPE, 0, ...bytes('xterm'), IAC, SE],
  },
  { name: 'an option unknown is refused', input: [IAC, DO, 39, IAC, WILL, 5], display: [], reply: [IAC, WONT, 39, IAC, DONT, 5] },
  { name: 'an option asked twice is answered once', input: [IAC, WILL, ECHO, IAC, WILL, ECHO], display: [], reply: [IAC, DO, ECHO] },
  { name: 'an option ended is acknowledged', input: [IAC, DO, BINARY, IAC, DONT, BINARY], display: [], reply: [IAC, WILL, BINARY, IAC, WONT, BINARY] },
  { name: 'a subnegotiation never shows', input: [65, IAC, SB, 99, 1, 2, IAC, IAC, 3, IAC, SE, 66], display: [65, 66], reply: [] },
];

for (const c of cases) {
  test(c.name, () => {
    for (const receive of [receiveWhole, receiveSplit]) {
      const out = receive(new TelnetClient(), c.input);
      assert.deepEqual([...out.display], c.display, receive.name);
      assert.deepEqual([...out.reply], c.reply, receive.name);
    }
  });
}

test('Enter is CR NUL, or CR alone once binary mode is agreed for it', () => {
  const client = new TelnetClient();
  assert.deepEqual([...client.send('a\r')], [97, 13, 0]);
  client.receive(Uint8Array.of(IAC, DO, BINARY));
  assert.deepEqual([...client.send('a\r')], [97, 13]);
});

test('what is typed goes as UTF-8, a 0xFF doubled', () => {
  const client = new TelnetClient();
  assert.deepEqual([...client.send('ä')], [0xc3, 0xa4]);
  assert.deepEqual([...client.send(Uint8Array.of(1, 255, 2))], [1, 255, 255, 2]);
  assert.deepEqual([...client.send('\x1b[A')], [27, 91, 65]);
});

test('a subnegotiation is kept only up to its bound, the rest swallowed', () => {
  for (const receive of [receiveWhole, receiveSplit]) {
    const client = new TelnetClient();
    receive(client, [IAC, DO, TERMINAL_TYPE]);
    // 100,000 bytes that never end, then IAC SE and more to show.
    const long = [IAC, SB, 99, ...new Array(100000).fill(7), IAC, IAC, 8];
    const out = receive(client, long);
    assert.equal(out.display.length, 0, receive.name);
    assert.ok(client.sub.length <= MAX_KEPT, `${receive.name}: ${client.sub.length} bytes kept`);
    const after = receive(client, [IAC, SE, 65, IAC, SB, TERMINAL_TYPE, 1, IAC, SE]);
    assert.deepEqual([...after.display], [65], receive.name);
    assert.deepEqual([...after.reply], [IAC, SB, TERMINAL_TYPE, 0, ...bytes('xterm'), IAC, SE], receive.name);
  }
});
