// What each page of a file from the page's PDF writer holds above its
// footer, read from the uncompressed content streams: the text lines from
// the top down, each with its font and size, so tests can judge how pages
// break.
const FOOTER_TOP = 50;

// [{lines: [{y, bold, size, text}], ...}] per page, lines from the top down
// (pieces of text on one baseline make one line).
export function pageLines(bytes) {
  const file = Buffer.from(bytes).toString('latin1');
  return [...file.matchAll(/stream\n([\s\S]*?)\nendstream/g)].map(([, stream]) => {
    const byY = new Map();
    for (const [, font, size, , y, text] of stream.matchAll(/\/(F[12]) ([\d.]+) Tf [^(]*? ([\d.-]+) ([\d.-]+) Td \(((?:\\.|[^\\)])*)\) Tj/g)) {
      const at = Number(y);
      if (at <= FOOTER_TOP) continue;
      const line = byY.get(at) || { y: at, bold: false, size: 0, text: '' };
      // A line is as bold and as large as its largest piece.
      if (Number(size) >= line.size) {
        line.size = Number(size);
        line.bold = font === 'F2';
      }
      line.text += (line.text ? ' ' : '') + text;
      byY.set(at, line);
    }
    return { lines: [...byY.values()].sort((a, b) => b.y - a.y) };
  });
}

// A section heading (bold 12.5) or a page title (bold, 18 and up).
export const isHeading = (line) => line.bold && line.size >= 12.5;
