// The program's telnet service (the README's socat recipe) and the bridge
// (websockify, serving the page) on free ports of 127.0.0.1, with an inbox
// of their own, for the browser test and the benchmark.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';

export function freePort() {
  return new Promise((resolve) => {
    const server = net.createServer();
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

// Starts both; `stop()` ends them and removes the folder.
export async function startServers(binary, web) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'appgen-web-'));
  fs.mkdirSync(path.join(dir, 'inbox'), { mode: 0o700 });
  const telnetPort = await freePort();
  const webPort = await freePort();
  const env = { ...process.env };
  delete env.COMSPEC;
  const children = [
    spawn('socat', [`TCP-LISTEN:${telnetPort},bind=127.0.0.1,reuseaddr,fork`,
      `EXEC:${binary} --telnet --inbox ${path.join(dir, 'inbox')},nofork`], { cwd: dir, stdio: 'ignore', env }),
    spawn('websockify', ['--web', web, `127.0.0.1:${webPort}`, `127.0.0.1:${telnetPort}`],
      { cwd: dir, stdio: 'ignore' }),
  ];
  // Both listening: the bridge answers, and so does the service behind it.
  for (const port of [telnetPort, webPort]) {
    for (let i = 0; i < 100; ++i) {
      const up = await new Promise((resolve) => {
        const socket = net.connect(port, '127.0.0.1', () => { socket.destroy(); resolve(true); });
        socket.on('error', () => resolve(false));
      });
      if (up) break;
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
  }
  return {
    dir,
    webPort,
    stop() {
      for (const child of children) child.kill('SIGTERM');
      fs.rmSync(dir, { recursive: true, force: true });
    },
  };
}
