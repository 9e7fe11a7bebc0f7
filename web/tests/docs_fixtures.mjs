// The documents the readers are tested on, made here at test time (figures
// invented): Form 1040-like PDFs (fillable and printed, joint and single,
// image-only, password-protected, damaged), statement XML files and
// brokerage exports in several firms' shapes, and the bad inputs.
//   node docs_fixtures.mjs DIR   writes them into DIR
import { execFileSync } from 'node:child_process';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

// ---------------------------------------------------------------------------
// A small PDF writer: Helvetica text at positions, form fields as widget
// annotations (text boxes and check boxes), an optional gray image.

const esc = (text) => text.replace(/[\\()]/g, (c) => '\\' + c);

// pages: [{texts: [[x, y, text]], fields: [{x, y, w, h, value} | {x, y, check: bool}], image: bool}]
export function writePdf(pages) {
  const objects = []; // bodies; object n is objects[n - 1]
  const add = (body) => objects.push(body) && objects.length;
  const stream = (dict, data) => `<< ${dict} /Length ${data.length} >>\nstream\n${data}\nendstream`;
  const catalog = add(null);
  const pagesRef = add(null);
  const font = add('<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>');
  const tickOn = add(stream('/Type /XObject /Subtype /Form /BBox [0 0 10 10]', '0 g 1 1 8 8 re f'));
  const tickOff = add(stream('/Type /XObject /Subtype /Form /BBox [0 0 10 10]', ''));
  const fieldRefs = [];
  const pageRefs = [];
  let fieldNo = 0;
  for (const page of pages) {
    const pageRef = add(null);
    pageRefs.push(pageRef);
    let content = page.texts.map(([x, y, text]) => `BT /F1 9 Tf ${x} ${y} Td (${esc(text)}) Tj ET`).join('\n');
    let resources = `/Font << /F1 ${font} 0 R >>`;
    if (page.image) {
      const image = add(stream('/Type /XObject /Subtype /Image /Width 8 /Height 8 /ColorSpace /DeviceGray /BitsPerComponent 8', 'A'.repeat(64)));
      content = 'q 500 0 0 700 50 50 cm /Im1 Do Q';
      resources += ` /XObject << /Im1 ${image} 0 R >>`;
    }
    const contents = add(stream('', content));
    const annots = (page.fields || []).map((f) => {
      fieldNo += 1;
      const ref = f.check === undefined
        ? add(`<< /Type /Annot /Subtype /Widget /FT /Tx /T (f${fieldNo}) /V (${esc(f.value)}) /Rect [${f.x} ${f.y} ${f.x + f.w} ${f.y + f.h}] /P ${pageRef} 0 R /F 4 /DA (/Helv 9 Tf 0 g) >>`)
        : add(`<< /Type /Annot /Subtype /Widget /FT /Btn /T (c${fieldNo}) /V /${f.check ? 'On' : 'Off'} /AS /${f.check ? 'On' : 'Off'} /Rect [${f.x} ${f.y} ${f.x + 9} ${f.y + 9}] /P ${pageRef} 0 R /F 4 /AP << /N << /On ${tickOn} 0 R /Off ${tickOff} 0 R >> >> >>`);
      fieldRefs.push(ref);
      return `${ref} 0 R`;
    });
    objects[pageRef - 1] =
      `<< /Type /Page /Parent ${pagesRef} 0 R /MediaBox [0 0 612 792] /Resources << ${resources} >> /Contents ${contents} 0 R` +
      (annots.length ? ` /Annots [${annots.join(' ')}]` : '') + ' >>';
  }
  objects[pagesRef - 1] = `<< /Type /Pages /Kids [${pageRefs.map((r) => `${r} 0 R`).join(' ')}] /Count ${pageRefs.length} >>`;
  objects[catalog - 1] =
    `<< /Type /Catalog /Pages ${pagesRef} 0 R` +
    (fieldRefs.length ? ` /AcroForm << /Fields [${fieldRefs.map((r) => `${r} 0 R`).join(' ')}] /DA (/Helv 0 Tf 0 g) /DR << /Font << /Helv ${font} 0 R >> >> >>` : '') +
    ' >>';
  let out = '%PDF-1.7\n';
  const offsets = objects.map((body, i) => {
    const at = out.length;
    out += `${i + 1} 0 obj\n${body}\nendobj\n`;
    return at;
  });
  const xref = out.length;
  out += `xref\n0 ${objects.length + 1}\n0000000000 65535 f \n` + offsets.map((o) => `${String(o).padStart(10, '0')} 00000 n \n`).join('');
  out += `trailer\n<< /Size ${objects.length + 1} /Root ${catalog} 0 R >>\nstartxref\n${xref}\n%%EOF\n`;
  return Buffer.from(out, 'latin1');
}

// A Form 1040-like return. rows: [label, words, amounts...] where an amount
// is [x, text]; `fillable` puts the amounts in form fields instead of
// printing them; status: 'single' or 'joint'.
function form1040({ year, status, fillable, page1, page2, tick = 'X' }) {
  const pages = [{ texts: [], fields: [] }, { texts: [], fields: [] }];
  const head = pages[0].texts;
  head.push([40, 750, 'Form'], [66, 750, '1040'], [100, 750, 'U.S. Individual Income Tax Return'], [290, 750, String(year)], [420, 750, 'OMB No. 1545-0074']);
  head.push([40, 730, 'Filing Status']);
  const boxes = [[110, 'Single', 'single'], [180, 'Married filing jointly', 'joint'], [310, 'Married filing separately (MFS)', 'mfs']];
  for (const [x, text, which] of boxes) {
    head.push([x + 14, 730, text]);
    if (fillable) pages[0].fields.push({ x, y: 728, check: which === status });
    else if (which === status) head.push([x, 730, tick]);
  }
  head.push([40, 712, 'Your first name and middle initial'], [240, 712, 'Last name'], [40, 700, 'Pat'], [240, 700, 'Sample']);
  const lay = (page, rows, top) =>
    rows.forEach((row, i) => {
      const y = top - i * 18;
      for (const cell of row) {
        if (typeof cell[1] === 'object') {
          const [x, { v }] = cell;
          if (v === '') continue;
          if (fillable) pages[page].fields.push({ x, y: y - 3, w: 80, h: 14, value: v });
          else pages[page].texts.push([x, y, v]);
        } else {
          pages[page].texts.push([cell[0], y, cell[1]]);
        }
      }
    });
  lay(0, page1, 670);
  pages[1].texts.push([40, 750, `Form 1040 (${year})`], [520, 750, 'Page 2']);
  lay(1, page2, 720);
  return writePdf(pages);
}

const amt = (v) => ({ v });
const pair = (n, a, va, b, vb) => [[40, n + 'a'], [62, a], [200, n + 'a'], [222, amt(va)], [306, 'b'], [318, b], [470, n + 'b'], [492, amt(vb)]];
const single = (n, words, v) => [[40, n], [62, words], [470, n], [492, amt(v)]];

// The joint 2025 return, fillable: wages and pensions left blank.
const jointRows = {
  page1: [
    single('1z', 'Add lines 1a through 1h', ''),
    pair('2', 'Tax-exempt interest', '3,400', 'Taxable interest', '1,250'),
    pair('3', 'Qualified dividends', '8,200', 'Ordinary dividends', '11,900'),
    pair('4', 'IRA distributions', '60,000', 'Taxable amount', '52,000'),
    pair('5', 'Pensions and annuities', '', 'Taxable amount', ''),
    pair('6', 'Social security benefits', '48,000', 'Taxable amount', '40,800'),
    single('7a', 'Capital gain or (loss). Attach Schedule D if required', '12,500'),
    single('9', 'Add lines 1z, 2b, 3b, 4b, 5b, 6b, 7a, and 8. This is your total income', '118,450'),
    single('11a', 'Subtract line 10 from line 9. This is your adjusted gross income', '118,450'),
  ],
  page2: [
    single('11b', 'Amount from line 11a (adjusted gross income)', '118,450'),
    single('12', 'Standard deduction or itemized deductions (from Schedule A)', '32,200'),
    single('15', 'Subtract line 14 from line 11b. If zero or less, enter -0-. This is your taxable income', '86,250'),
    single('24', 'Add lines 22 and 23. This is your total tax', '10,122'),
    single('25a', 'Form(s) W-2', '0'),
    single('25d', 'Add lines 25a through 25c', '9,000'),
  ],
};

// The single 2025 return, printed: line 4b alone, a label split into "5"
// and "b", wages and line number printed as one piece, a loss in brackets.
const singleRows = {
  page1: [
    [[40, '1z'], [62, 'Add lines 1a through 1h'], [470, '1z 18,500']],
    pair('2', 'Tax-exempt interest', '', 'Taxable interest', '640'),
    pair('3', 'Qualified dividends', '2,100', 'Ordinary dividends', '2,900'),
    pair('4', 'IRA distributions', '', 'Taxable amount', '40,000'),
    [[40, '5a'], [62, 'Pensions and annuities'], [200, '5a'], [222, amt('12,000')], [306, 'b'], [318, 'Taxable amount'], [470, '5'], [476, 'b'], [492, amt('9,000')]],
    pair('6', 'Social security benefits', '26,400', 'Taxable amount', '11,220'),
    single('7a', 'Capital gain or (loss). Attach Schedule D if required', '(3,000)'),
    single('11a', 'Subtract line 10 from line 9. This is your adjusted gross income', '78,260'),
  ],
  page2: [
    single('15', 'Subtract line 14 from line 11b. If zero or less, enter -0-. This is your taxable income', '62,510'),
    single('24', 'Add lines 22 and 23. This is your total tax', '7,489'),
    single('25d', 'Add lines 25a through 25c', '6,000'),
  ],
};

// An older joint return: only the AGI and the total tax.
const oldRows = {
  page1: [single('11', 'Subtract line 10 from line 9. This is your adjusted gross income', '151,300')],
  page2: [single('24', 'Add lines 22 and 23. This is your total tax', '17,850')],
};

// ---------------------------------------------------------------------------
// The Social Security statement's XML

function statement({ born, name, from, to, pay, extra = '' }) {
  const years = [];
  for (let y = from; y <= to; y++) {
    years.push(`    <osss:Earnings startYear="${y}" endYear="${y}">\n      <osss:FicaEarnings>${pay(y)}</osss:FicaEarnings>\n      <osss:MedicareEarnings>${pay(y)}</osss:MedicareEarnings>\n    </osss:Earnings>`);
  }
  // Years not yet posted carry -1, as the export writes them.
  years.push(`    <osss:Earnings startYear="${to + 1}" endYear="${to + 1}">\n      <osss:FicaEarnings>-1</osss:FicaEarnings>\n      <osss:MedicareEarnings>-1</osss:MedicareEarnings>\n    </osss:Earnings>`);
  return `<?xml version="1.0" encoding="UTF-8"?>
<osss:OnlineSocialSecurityStatementData xmlns:osss="http://ssa.gov/osss/schemas/2.0">
  <osss:FileCreationDate>2026-01-12</osss:FileCreationDate>
  <osss:UserInformation>
    <osss:Name>${name}</osss:Name>
    <osss:DateOfBirth>${born}</osss:DateOfBirth>
  </osss:UserInformation>
  <osss:EarningsRecord>
${years.join('\n')}
  </osss:EarningsRecord>${extra}
</osss:OnlineSocialSecurityStatementData>
`;
}

// ---------------------------------------------------------------------------
// Brokerage exports (invented accounts and figures)

const crlf = (text) => text.replace(/\n/g, '\r\n');

export const FIDELITY = '\ufeff' + crlf(`Account Number,Account Name,Symbol,Description,Quantity,Last Price,Last Price Change,Current Value,Today's Gain/Loss Dollar,Today's Gain/Loss Percent,Total Gain/Loss Dollar,Total Gain/Loss Percent,Percent Of Account,Cost Basis Total,Average Cost Basis,Type
Z12345678,Individual,SPAXX**,HELD IN MONEY MARKET,,,,"$18,250.40",,,,,4.10%,,,Cash,
Z12345678,Individual,FXAIX,FIDELITY 500 INDEX FUND,820.113,$212.40,+$1.02,"$174,191.99",+$836.51,+0.48%,"+$98,402.11",+129.84%,39.12%,"$75,789.88",$92.41,Cash,
Z12345678,Individual,AAPL,APPLE INC,300,$231.10,-$0.55,"$69,330.00",-$165.00,-0.24%,"+$51,330.00",+285.17%,15.57%,"$18,000.00",$60.00,Cash,
Z12345678,Individual,VZ,VERIZON COMMUNICATIONS,400,$41.05,+$0.10,"$16,420.00",+$40.00,+0.24%,"-$3,580.00",-17.90%,3.69%,"$20,000.00",$50.00,Cash,
Z12345678,Individual,FBNDX,FIDELITY INVESTMENT GRADE BOND,2000,$7.65,$0.00,"$15,300.00",$0.00,0.00%,--,--,3.44%,--,--,Cash,
Z12345678,Individual,Pending Activity,,,,,"$1,200.00",,,,,,,,,
Z87654321,ROTH IRA,FZFXX**,HELD IN MONEY MARKET,,,,$950.00,,,,,0.21%,,,Cash,

"The data and information in this spreadsheet is provided to you solely for your use and is not for distribution. The spreadsheet is provided for
informational purposes only, and is not intended to provide advice."

"Brokerage services are provided by Fidelity Brokerage Services LLC (FBS), 900 Salem Street, Smithfield, RI 02917. Custody and other services provided by National Financial Services LLC (NFS). Both are Fidelity Investment companies and members SIPC, NYSE."
"Date downloaded 01/10/2026 4:12 PM ET"
`);

export const SCHWAB = crlf(`"Positions for account Individual ...123 as of 03:04 PM ET, 2026/01/10","","","","","","","","","","","",""
"","","","","","","","","","","","",""
"Prepared for PAT SAMPLE","","","","","","","","","","","",""
"","","","","","","","","","","","",""
"Symbol","Description","Qty (Quantity)","Price","Price Chng % (Price Change %)","Price Chng $ (Price Change $)","Mkt Val (Market Value)","Day Chng % (Day Change %)","Day Chng $ (Day Change $)","Cost Basis","Gain $ (Gain/Loss $)","Gain % (Gain/Loss %)","Security Type"
"SWTSX","SCHWAB TOTAL STOCK MARKET INDEX","1,500","$15.10","0.5%","$0.08","$22,650.00","0.5%","$112.50","$12,000.00","$10,650.00","88.75%","Mutual Fund"
"MSFT","MICROSOFT CORP","120","$420.00","-0.2%","-$0.84","$50,400.00","-0.2%","-$100.80","$21,600.00","$28,800.00","133.33%","Equity"
"SEBDX","BRIDGE BUILDER CORE PLUS BOND FUND","3,000","$9.20","0%","$0","$27,600.00","0%","$0","$30,000.00","($2,400.00)","-8%","Mutual Fund"
"XYZN","BUFFERED MARKET-LINKED NOTE 2028","50","$980.00","N/A","N/A","$49,000.00","N/A","N/A","$50,000.00","($1,000.00)","-2%","Fixed Income"
"Cash & Cash Investments","--","--","--","--","--","$12,300.15","0%","$0.00","--","--","--","Cash and Money Market"
"Account Total","--","--","--","--","--","$161,950.15","--","--","$113,600.00","--","--","--"
`);

// A lot export with mixed line ends: a short-term lot, a loss, funds on
// specific identification.
export const VANGUARD = [
  'Account number,Investment name,Symbol,Date acquired,Shares,Share price,Total cost,Current value,Term,Cost basis method',
  '12345678,Vanguard Total Stock Market Index Fund Admiral Shares,VTSAX,03/14/2012,400,$140.20,"$14,000.00","$56,080.00",Long-term,Specific identification',
  '12345678,Vanguard Total Stock Market Index Fund Admiral Shares,VTSAX,06/02/2018,200,$140.20,"$13,100.00","$28,040.00",Long-term,Specific identification',
  '12345678,Vanguard Total International Stock Index Fund Admiral Shares,VTIAX,11/20/2025,300,$34.10,"$9,900.00","$10,230.00",Short-term,Specific identification',
  '12345678,Vanguard Total Bond Market Index Fund Admiral Shares,VBTLX,02/01/2021,1000,$9.70,"$10,800.00","$9,700.00",Long-term,Specific identification',
  '12345678,Vanguard Federal Money Market Fund,VMFXX,,5000,$1.00,"$5,000.00","$5,000.00",,',
  '',
].join('\n').split('\n').map((line, i) => line + (i % 2 ? '\r\n' : i % 3 ? '\r' : '\n')).join('');

export const JONES = `Edward Jones Account Holdings
Client: Pat Sample
As of 01/09/2026

Security Description,Symbol,Quantity,Market Value,Cost Basis,Asset Type
American Funds Growth Fund of America Class A,AGTHX,900,"$61,200.00","$38,000.00",Mutual Fund
American Funds Income Fund of America Class F2,AMEFX,1200,"$30,100.00","$24,500.00",Mutual Fund
Jackson Variable Annuity Perspective II,,1,"$95,000.00","$80,000.00",Annuity
Guggenheim Unit Investment Trust Series 2291,UIT2291,500,"$5,150.00","$5,000.00",UIT
Edward Jones Insured Deposit,,,"$2,400.00",,Cash
Total,,,"$193,850.00","$147,500.00",
`;

// No value or cost column: refused with the header sentence.
export const NO_HEADER = 'Symbol,Quantity,Price\nAAPL,10,231.10\nMSFT,5,420.00\n';

// About 50 MB of lots: a lot export of 500,000 rows.
export function bigCsv() {
  const lines = ['Symbol,Description,Date acquired,Quantity,Current value,Cost basis'];
  for (let i = 0; lines.length < 720000; i++) {
    const value = 1000 + (i % 997) * 13.37;
    lines.push(`LOT${i % 500},"STOCK NUMBER ${i % 500}, COMMON",0${1 + (i % 9)}/1${i % 10}/20${10 + (i % 14)},${1 + (i % 50)},"$${value.toFixed(2)}","$${(value * (0.3 + (i % 7) / 10)).toFixed(2)}"`);
  }
  return lines.join('\n') + '\n';
}

export function makeFixtures(dir) {
  mkdirSync(dir, { recursive: true });
  const put = (name, content) => {
    writeFileSync(join(dir, name), content);
    return join(dir, name);
  };
  const joint = put('f1040-2025-joint-fillable.pdf', form1040({ year: 2025, status: 'joint', fillable: true, ...jointRows }));
  const single = put('f1040-2025-single-printed.pdf', form1040({ year: 2025, status: 'single', fillable: false, ...singleRows }));
  put('f1040-2021-joint-printed.pdf', form1040({ year: 2021, status: 'joint', fillable: false, tick: 'x', ...oldRows }));
  put('scan.pdf', writePdf([{ texts: [], image: true }]));
  put('invoice.pdf', writePdf([{ texts: [[40, 700, 'Invoice 2291'], [40, 680, 'Amount due $1,250.00']] }]));
  const whole = form1040({ year: 2025, status: 'single', fillable: false, ...singleRows });
  put('truncated.pdf', whole.subarray(0, Math.floor(whole.length / 3)));
  put('empty.pdf', Buffer.alloc(0));
  execFileSync('qpdf', ['--encrypt', 'user-secret', 'owner-secret', '256', '--', joint, join(dir, 'locked.pdf')]);
  put('ssa-1966.xml', statement({ born: '1966-05-14', name: 'PAT SAMPLE', from: 1988, to: 2024, pay: (y) => Math.round(18000 + (y - 1988) * 2100) }));
  put('ssa-linda.xml', statement({ born: '1965-09-21', name: 'LINDA M SAMPLE', from: 1987, to: 2024, pay: (y) => Math.round(15000 + (y - 1987) * 1300) }));
  put('ssa-1958.xml', statement({ born: '1958-11-02', name: 'LEE SAMPLE', from: 1980, to: 2019, pay: (y) => Math.round(9000 + (y - 1980) * 1500) }));
  put('not-statement.xml', '<?xml version="1.0"?>\n<rss version="2.0"><channel><title>News</title></channel></rss>\n');
  put('broken.xml', '<?xml version="1.0"?>\n<osss:OnlineSocialSecurityStatementData xmlns:osss="http://ssa.gov/osss/schemas/2.0"><osss:DateOfBirth>1966-05');
  put('born-1850.xml', statement({ born: '1850-03-01', name: 'OLD SAMPLE', from: 1990, to: 1991, pay: () => 20000 }));
  put('no-earnings.xml', statement({ born: '1966-05-14', name: 'PAT SAMPLE', from: 1, to: 0, pay: () => 0 }));
  // Hostile documents: a 30,000-character name, a 576 KB description.
  put('ssa-long-name.xml', statement({ born: '1966-05-14', name: 'PAT'.repeat(10000), from: 1988, to: 2024, pay: (y) => Math.round(18000 + (y - 1988) * 2100) }));
  put('long-description.csv', 'Symbol,Description,Current value,Cost basis\nVTI,"' + 'Total Stock fund '.repeat(34000) + '",1000,500\n');
  put('fidelity-positions.csv', FIDELITY);
  put('schwab-positions.csv', SCHWAB);
  put('vanguard-lots.csv', VANGUARD);
  put('edward-jones-holdings.csv', JONES);
  put('no-header.csv', NO_HEADER);
  put('statement.xlsx', 'PK\u0003\u0004 not really a workbook');
  put('scan.JPG', '\u00ff\u00d8\u00ff not really a photo');
  put('letter.docx', 'PK\u0003\u0004 not really a document');
  put('plan.selvane', 'SELVANE-1\n{"kdf":"argon2id"}\nnot a real sealed body\n');
  return dir;
}

export function makeBigCsv(dir) {
  const path = join(dir, 'big-lots.csv');
  writeFileSync(path, bigCsv());
  return path;
}

if (process.argv[1] && resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const dir = resolve(process.argv[2] || 'docs-fixtures');
  makeFixtures(dir);
  if (process.argv.includes('--big')) makeBigCsv(dir);
  console.log(dir);
}
