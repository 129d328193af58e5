// The telnet the program speaks, from the caller's side, for the page: the
// options it asks for answered, the window size and terminal type told, its
// commands kept off the screen, and what is typed sent as the rules say.
// Pure: bytes in, bytes out, so that it is tested on its own under Node.js.

export const IAC = 255;
export const DONT = 254;
export const DO = 253;
export const WONT = 252;
export const WILL = 251;
export const SB = 250;
export const SE = 240;

export const BINARY = 0;
export const ECHO = 1;
export const SUPPRESS_GO_AHEAD = 3;
export const TERMINAL_TYPE = 24;
export const WINDOW_SIZE = 31;

const TTYPE_IS = 0;
const TTYPE_SEND = 1;

// A subnegotiation is kept up to this many bytes, as the program's own
// filter keeps it; the rest of a longer one, or of one that never ends, is
// swallowed without being kept.
export const MAX_KEPT = 64;

// What the page takes on when the program asks: its side of each option.
const WE_WILL = new Set([BINARY, SUPPRESS_GO_AHEAD, TERMINAL_TYPE, WINDOW_SIZE]);
// What the page lets the program do.
const THEY_MAY = new Set([BINARY, ECHO, SUPPRESS_GO_AHEAD]);

export class TelnetClient {
  constructor({ columns = 80, rows = 25, terminalType = 'xterm' } = {}) {
    this.columns = columns;
    this.rows = rows;
    this.terminalType = terminalType;
    this.ours = new Set();    // options on at the page's side
    this.theirs = new Set();  // options on at the program's side
    this.state = 'data';      // where the parser is, kept across chunks
    this.command = 0;
    this.sub = [];
    this.afterCr = false;     // the last data byte was a CR
    this.encoder = new TextEncoder();
  }

  // Whether the page sends in binary mode: CR alone for Enter.
  get binaryOut() {
    return this.ours.has(BINARY);
  }

  // Bytes from the program: what the screen shows, and what to answer.
  receive(bytes) {
    const display = [];
    const reply = [];
    for (const b of bytes) {
      switch (this.state) {
        case 'data':
          if (b === IAC) {
            this.state = 'iac';
          } else if (this.afterCr && b === 0 && !this.theirs.has(BINARY)) {
            this.afterCr = false;  // CR NUL is a bare CR
          } else {
            display.push(b);
            this.afterCr = b === 13;
          }
          break;
        case 'iac':
          if (b === IAC) {
            display.push(IAC);
            this.afterCr = false;
            this.state = 'data';
          } else if (b === WILL || b === WONT || b === DO || b === DONT) {
            this.command = b;
            this.state = 'option';
          } else if (b === SB) {
            this.sub = [];
            this.state = 'sub';
          } else {
            this.state = 'data';  // NOP, GA and the rest: nothing to show
          }
          break;
        case 'option':
          this.negotiate(this.command, b, reply);
          this.state = 'data';
          break;
        case 'sub':
          if (b === IAC) this.state = 'subIac';
          else if (this.sub.length < MAX_KEPT) this.sub.push(b);
          break;
        case 'subIac':
          if (b === SE) {
            this.subnegotiation(this.sub, reply);
            this.state = 'data';
          } else {
            if (b === IAC && this.sub.length < MAX_KEPT) this.sub.push(IAC);
            this.state = 'sub';
          }
          break;
      }
    }
    return { display: Uint8Array.from(display), reply: Uint8Array.from(reply) };
  }

  // What the caller typed (xterm.js's text, or bytes): the bytes to send.
  send(data) {
    const bytes = typeof data === 'string' ? this.encoder.encode(data) : data;
    const out = [];
    for (const b of bytes) {
      if (b === IAC) {
        out.push(IAC, IAC);
      } else if (b === 13) {
        out.push(13);
        if (!this.binaryOut) out.push(0);
      } else {
        out.push(b);
      }
    }
    return Uint8Array.from(out);
  }

  // The window size, sent once, when the program asks for it: the page's
  // terminal is always 80 x 25, whatever the window, which only scales it.
  windowSize() {
    const size = [this.columns >> 8, this.columns & 255, this.rows >> 8, this.rows & 255];
    const escaped = size.flatMap((b) => (b === IAC ? [IAC, IAC] : [b]));
    return [IAC, SB, WINDOW_SIZE, ...escaped, IAC, SE];
  }

  // Each option answered only when its state changes (or refused), so
  // that the two ends never answer each other for ever.
  negotiate(command, option, reply) {
    if (command === DO) {
      if (!WE_WILL.has(option)) {
        reply.push(IAC, WONT, option);
      } else if (!this.ours.has(option)) {
        this.ours.add(option);
        reply.push(IAC, WILL, option);
        if (option === WINDOW_SIZE) reply.push(...this.windowSize());
      }
    } else if (command === DONT) {
      if (this.ours.delete(option)) reply.push(IAC, WONT, option);
    } else if (command === WILL) {
      if (!THEY_MAY.has(option)) {
        reply.push(IAC, DONT, option);
      } else if (!this.theirs.has(option)) {
        this.theirs.add(option);
        reply.push(IAC, DO, option);
      }
    } else if (this.theirs.delete(option)) {
      reply.push(IAC, DONT, option);
    }
  }

  subnegotiation(sub, reply) {
    if (sub[0] === TERMINAL_TYPE && sub[1] === TTYPE_SEND && this.ours.has(TERMINAL_TYPE)) {
      reply.push(IAC, SB, TERMINAL_TYPE, TTYPE_IS, ...this.encoder.encode(this.terminalType), IAC, SE);
    }
  }
}
