// Starts `kestrova --serve 0` for the server's load test and benchmark, and
// answers the child process and the port it prints. `limitFiles`, when
// given, sets the descriptor limits through prlimit (which execs the
// program, so the child's pid is the server's): a number for both, or
// "soft:hard".
import { spawn } from 'node:child_process';

export function startServer(program, limitFiles) {
  const args = ['--serve', '0'];
  const limits = String(limitFiles).includes(':') ? limitFiles : `${limitFiles}:${limitFiles}`;
  const child = limitFiles
    ? spawn('prlimit', [`--nofile=${limits}`, program, ...args])
    : spawn(program, args);
  return new Promise((resolve, reject) => {
    let out = '';
    child.stdout.on('data', (d) => {
      out += d;
      const m = /127\.0\.0\.1:(\d+)\//.exec(out);
      if (m) resolve({ child, port: Number(m[1]) });
    });
    child.on('exit', (code) => reject(new Error(`kestrova --serve ended with ${code}`)));
  });
}
