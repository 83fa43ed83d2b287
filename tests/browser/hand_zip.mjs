// Zips written by hand, byte by byte, for what no zip writer writes: sizes
// no buffer holds, and directory records that lie. The editor's tests and
// figures (bench/web/zip_figures.mjs) open them.
import zlib from 'node:zlib';

// CRC-32 over the buffers (node 18's zlib has no crc32 of its own).
const crcTable = Int32Array.from({length: 256}, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; ++k)
        c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c;
});
export function crc32(buffers) {
    let crc = -1;
    for (const buffer of buffers) {
        for (let k = 0; k < buffer.length; ++k)
            crc = crcTable[(crc ^ buffer[k]) & 0xff] ^ (crc >>> 8);
    }
    return ~crc >>> 0;
}

// `mebibytes` MiB of zeros, deflated: {body, method, crc, size}.
export async function deflatedZeros(mebibytes) {
    const chunk = Buffer.alloc(1 << 20);
    const deflate = zlib.createDeflateRaw({level: 9});
    const parts = [];
    deflate.on('data', (data) => parts.push(data));
    const done = new Promise((resolve) => deflate.on('end', resolve));
    for (let i = 0; i < mebibytes; ++i) {
        if (!deflate.write(chunk))
            await new Promise((resolve) => deflate.once('drain', resolve));
    }
    deflate.end();
    await done;
    return {body: Buffer.concat(parts), method: 8, crc: crc32(Array(mebibytes).fill(chunk)), size: mebibytes << 20};
}

// A zip of entries {name, body, method, crc, size}, each declaring `size`;
// with `shares: i` an entry's directory record points at entry i's body.
export function handZip(entries) {
    const locals = [];
    const centrals = [];
    const places = [];
    let at = 0;
    for (const entry of entries) {
        const name = Buffer.from(entry.name);
        if (entry.shares === undefined) {
            const local = Buffer.alloc(30);
            local.writeUInt32LE(0x04034b50, 0);
            local.writeUInt16LE(20, 4);
            local.writeUInt16LE(entry.method, 8);
            local.writeUInt32LE(entry.crc, 14);
            local.writeUInt32LE(entry.body.length, 18);
            local.writeUInt32LE(entry.size, 22);
            local.writeUInt16LE(name.length, 26);
            places.push(at);
            locals.push(local, name, entry.body);
            at += 30 + name.length + entry.body.length;
        } else {
            places.push(places[entry.shares]);
        }
        const central = Buffer.alloc(46);
        central.writeUInt32LE(0x02014b50, 0);
        central.writeUInt16LE(20, 4);
        central.writeUInt16LE(20, 6);
        central.writeUInt16LE(entry.method, 10);
        central.writeUInt32LE(entry.crc, 16);
        central.writeUInt32LE(entry.body.length, 20);
        central.writeUInt32LE(entry.size, 24);
        central.writeUInt16LE(name.length, 28);
        central.writeUInt32LE(places[places.length - 1], 42);
        centrals.push(central, name);
    }
    const directory = Buffer.concat(centrals);
    const end = Buffer.alloc(22);
    end.writeUInt32LE(0x06054b50, 0);
    end.writeUInt16LE(entries.length, 8);
    end.writeUInt16LE(entries.length, 10);
    end.writeUInt32LE(directory.length, 12);
    end.writeUInt32LE(at, 16);
    return Buffer.concat([...locals, directory, end]);
}
