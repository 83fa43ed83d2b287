// What the game's and the editor's browser tests both need: the built site
// served as a player would serve it, and the hash of the canvas's picture
// that web_pictures computes for the same picture.
import {spawn} from 'node:child_process';

// Python's http.server, as a player would serve the page.
export async function startServer(site) {
    const server = spawn(
        'python3', ['-u', '-m', 'http.server', '0', '--bind', '127.0.0.1', '--directory', site],
        {stdio: ['ignore', 'pipe', 'pipe']});
    const port = await new Promise((resolve, reject) => {
        let seen = '';
        const timer = setTimeout(() => reject(new Error('http.server did not start: ' + seen)), 10000);
        server.stdout.on('data', (chunk) => {
            seen += chunk;
            const match = /port (\d+)/.exec(seen);
            if (match) {
                clearTimeout(timer);
                resolve(Number(match[1]));
            }
        });
        server.on('exit', (code) => reject(new Error('http.server ended with ' + code + ': ' + seen)));
    });
    return {server, url: `http://127.0.0.1:${port}/`};
}

// The source of a function from a 2D context to its picture's hash, for the
// tests' init scripts (they run in the page, so they take it as text):
// FNV-1a (64 bits, in two 32-bit halves) over the picture's bits, 80 bytes a
// row, as web_pictures hashes.
export const hashCanvasSource = `(context) => {
    const data = context.getImageData(0, 0, 640, 480).data;
    let lo = 0x84222325, hi = 0xcbf29ce4;
    for (let i = 0; i < 640 * 480; i += 8) {
      let byte = 0;
      for (let bit = 0; bit < 8; ++bit) byte = (byte << 1) | (data[(i + bit) * 4] > 127 ? 1 : 0);
      lo = (lo ^ byte) >>> 0;
      const low = lo * 0x1b3;
      const carry = Math.floor(low / 4294967296);
      hi = (hi * 0x1b3 + carry + ((lo << 8) >>> 0)) >>> 0;
      lo = low >>> 0;
    }
    return hi.toString(16).padStart(8, '0') + lo.toString(16).padStart(8, '0');
  }`;
