// Reading the household's own documents on this device: last year's Form 1040
// (PDF, through PDF.js), the Social Security statement (XML) and brokerage
// exports (CSV). Every document ends in a confirmation card; only "Confirm
// and use" writes into the household. The recognisers are pure functions,
// loadable in Node for their tests.
'use strict';

(function (scope) {
  // The base year is the page's (none in the brokerage worker, which needs none).
  // eslint-disable-next-line no-undef
  const YEAR = (typeof module === 'object' && module.exports ? require('./app.js') : scope.SV || {}).YEAR;

  // =====================================================================
  // Sentences

  const SAY = {
    photo: 'Photos and scans can\u2019t be read. Use the PDF the tax software or IRS Online Account saved, or type the figures in.',
    sheet: 'Save the spreadsheet as CSV first (File, Save As, CSV), then add the CSV.',
    other: 'This reads a Form 1040 (PDF), a Social Security statement (XML) or a brokerage CSV.',
    pdfjs: "The PDF reader didn't load.",
    empty: 'The file is empty (0 bytes). Try downloading or saving it again.',
    password: 'It is password-protected. Open it, save a copy without the password, then add that copy.',
    damaged: "It couldn't be opened: the file may be damaged, or not really a PDF. Try saving it again from where it came from.",
    scan: 'It has no readable text, so it is probably a scan or a photo. Use the PDF the tax software or IRS Online Account saved, or type the figures in.',
    not1040: "This doesn't look like a Form 1040. Try the PDF your tax software or CPA gave you.",
    noLines: `Couldn't find the AGI and total tax lines. Type them in under "Your numbers" instead.`,
    xml: "That XML file couldn't be read.",
    noBirth: 'No date of birth in that file. Download "your Statement data" (XML) from your my Social Security account.',
    noEarnings: 'No earnings record found in that file.',
    noHeader:
      'Couldn\'t find value and cost basis columns. Export "positions" or "unrealized gains / cost basis" (with cost basis) from Fidelity, Schwab, Vanguard or Edward Jones.',
    noHoldings: 'No holdings with a value and cost basis were found in that file.',
    unread: "It couldn't be read.",
    slow: 'This document took too long to read, so it was left unread. If it is very large, export a shorter one, or type the figures in.',
  };

  // A reader's failure: its sentence for the user.
  function failure(sentence) {
    const e = new Error(sentence);
    e.sentence = sentence;
    return e;
  }

  // Which reader a file goes to, or the sentence refusing it.
  function routeFile(name, type) {
    const n = String(name || '').toLowerCase();
    const t = String(type || '').toLowerCase();
    const ext = n.includes('.') ? n.slice(n.lastIndexOf('.') + 1) : '';
    if (/^(jpg|jpeg|png|heic|heif|gif|webp|bmp|tif|tiff)$/.test(ext) || t.startsWith('image/')) return { refuse: SAY.photo };
    if (/^(xlsx|xlsm|xls|numbers|ods)$/.test(ext)) return { refuse: SAY.sheet };
    if (/^(doc|docx|pages|rtf|zip|htm|html|eml|msg)$/.test(ext)) return { refuse: SAY.other };
    if (ext === 'selvane') return { reader: 'vault' };
    if (ext === 'pdf' || t === 'application/pdf') return { reader: 'pdf' };
    if (ext === 'xml' || t.includes('xml')) return { reader: 'xml' };
    return { reader: 'csv' };
  }

  // =====================================================================
  // Form 1040: positioned text items to lines

  const AMOUNT = /^\(?-?\$?\s?(?=[\d,]*\d)[\d,]+(?:\.\d{1,2})?\.?\)?$/;
  const GROUPED = /\(?-?\$?\d{1,3}(?:,\d{3})+(?:\.\d{2})?\)?/g;
  const LINE_LABEL = /^\d{1,2}[a-z]?$/;
  const TICKS = ['X', 'x', '\u2612', '\u2713', '\u2714'];

  const isAmount = (text) => AMOUNT.test(text.trim());
  function amountValue(text) {
    const t = text.trim();
    const value = Number(t.replace(/[^\d.]/g, '').replace(/\.$/, ''));
    return /^[(-]/.test(t) ? -value : value;
  }

  // items: {str, x, y, box?, tick?}; rows top to bottom, items left to right.
  function pageRows(items, page) {
    const sorted = [...items].sort((a, b) => b.y - a.y || a.x - b.x);
    const rows = [];
    let row = null;
    for (const item of sorted) {
      if (!row || Math.abs(row.y - item.y) > 3.5) {
        row = { page, y: item.y, items: [] };
        rows.push(row);
      }
      row.items.push(item);
    }
    for (const r of rows) {
      r.items.sort((a, b) => a.x - b.x);
      r.text = r.items.map((i) => i.str).join(' ');
    }
    return rows;
  }

  // The amounts of a row in reading order (printed line numbers are not).
  function rowAmounts(row) {
    const items = row.items;
    if (items.some((i) => i.box && isAmount(i.str))) return items.filter((i) => i.box && isAmount(i.str)).map((i) => amountValue(i.str));
    const label = items.length && LINE_LABEL.test(items[0].str) ? items[0].str : null;
    const out = [];
    items.forEach((item, k) => {
      if (label !== null && item.str === label) return;
      const next = items[k + 1];
      if (/^\d{1,2}$/.test(item.str) && next && /^[a-z]$/.test(next.str) && next.x - item.x < 14) return;
      if (isAmount(item.str)) {
        const value = amountValue(item.str);
        if (Math.abs(value) >= 1 || item.str === '0') out.push(value);
        return;
      }
      for (const m of item.str.matchAll(GROUPED)) out.push(amountValue(m[0]));
    });
    return out;
  }

  // The amounts of the first matching row with at least `need`, a short row
  // joined by the amounts-only row under it.
  function findAmounts(rows, words, need) {
    for (let r = 0; r < rows.length; r++) {
      if (!words.test(rows[r].text)) continue;
      let amounts = rowAmounts(rows[r]);
      const next = rows[r + 1];
      if (amounts.length < need && next && next.page === rows[r].page && rows[r].y - next.y < 16 && next.items.every((i) => isAmount(i.str))) {
        amounts = amounts.concat(rowAmounts(next));
      }
      if (amounts.length >= 1) return amounts;
    }
    return null;
  }

  const SINGLE_LINES = [
    ['agi', /adjusted gross income/i],
    ['taxable', /this is your taxable income/i],
    ['total_tax', /this is your total tax/i],
    ['cap_gain', /capital gain or \(loss\)/i],
    ['wages', /add lines 1a through 1h|wages, salaries, tips/i],
    ['withheld', /add lines 25a through 25c/i],
  ];
  // [a key, b key, words, b alone gives a too (its note)]
  const PAIRED_LINES = [
    ['exempt_int', 'taxable_int', /tax-exempt interest/i, null],
    ['qual_div', 'ord_div', /qualified dividends/i, null],
    ['ira_gross', 'ira_taxable', /ira distributions/i, 'Line 4b alone: fully taxable'],
    ['pen_gross', 'pen_taxable', /pensions and annuities/i, 'Line 5b alone: fully taxable'],
    ['ss_gross', 'ss_taxable', /social security benefits/i, null],
  ];
  const STATUS_WORDS = [
    [/^married filing jointly/i, true],
    [/^(single|married filing separately|head of household|qualifying surviving spouse|qualifying widow)/i, false],
  ];

  function filingStatus(rows) {
    for (const row of rows) {
      if (row.page !== 1) continue;
      for (let k = 0; k < row.items.length; k++) {
        const tick = row.items[k];
        if (!tick.tick && !TICKS.includes(tick.str)) continue;
        for (const item of row.items.slice(k + 1)) {
          if (item.x - tick.x > 30) break;
          const found = STATUS_WORDS.find(([words]) => words.test(item.str));
          if (found) return found[1];
        }
      }
    }
    return null;
  }

  function taxYear(lines) {
    for (const line of lines) {
      const m = /form\s*1040(.{0,40})/i.exec(line);
      const year = m && /(?:^|\D)(20\d\d)(?!\d)/.exec(m[1]);
      if (year) return Number(year[1]);
    }
    const any = /\b(20[12]\d)\b/.exec(lines.join('\n'));
    return any ? Number(any[1]) : 2025;
  }

  // pages: lists of items (page 1 first). Answers {year, joint, values,
  // notes} or throws the sentence.
  function recognise1040(pages) {
    const rows = pages.flatMap((items, i) => pageRows(items, i + 1));
    if (!rows.length) throw failure(SAY.scan);
    const lines = rows.map((r) => r.text);
    const all = lines.join('\n');
    if (!all.includes('1040') || !/adjusted gross income/i.test(all)) throw failure(SAY.not1040);
    const values = {};
    const notes = {};
    for (const [a, b, words, alone] of PAIRED_LINES) {
      const amounts = findAmounts(rows, words, 2);
      if (!amounts) continue;
      if (amounts.length >= 2) {
        values[a] = amounts[amounts.length - 2];
        values[b] = amounts[amounts.length - 1];
      } else {
        values[b] = amounts[0];
        if (alone) {
          values[a] = amounts[0];
          notes[a] = alone;
        }
      }
    }
    for (const [key, words] of SINGLE_LINES) {
      const amounts = findAmounts(rows, words, 1);
      if (amounts) values[key] = amounts[amounts.length - 1];
    }
    if (values.agi === undefined && values.total_tax === undefined) throw failure(SAY.noLines);
    return { year: taxYear(lines), joint: filingStatus(rows), values, notes };
  }

  // The line numbers as each year's form prints them.
  function lineOf(key, year) {
    const fixed = { wages: '1z', exempt_int: '2a', ira: '4a', pensions: '5a', ss_gross: '6a', ss_taxable: '6b', taxable: '15', withheld: '25d' };
    if (key === 'cap_gain') return year >= 2025 ? '7a' : '7';
    if (key === 'agi') return year >= 2025 ? '11a' : '11';
    if (key === 'total_tax') return year >= 2026 ? '24a' : '24';
    return fixed[key];
  }

  // =====================================================================
  // The Social Security statement's person

  // Whose statement it is: the person (an index into `people`, the first
  // and, when married, the second) named by the statement's first name,
  // else born in its year and month, else in its year. Null when nobody or
  // more than one matches, or the name and the birth date disagree.
  function statementPerson(people, { name, birthYear, birthMonth }) {
    const first = (text) => (String(text || '').toLowerCase().match(/[a-z]+/) || [''])[0];
    const only = (matches) => {
      const hits = people.map((p, i) => (p && matches(p) ? i : -1)).filter((i) => i >= 0);
      return hits.length === 1 ? hits[0] : null;
    };
    const given = first(name);
    const byName = given ? only((p) => first(p.name) === given) : null;
    const byBirth =
      only((p) => Number(p.birth_year) === birthYear && Number(p.birth_month) === birthMonth) ?? only((p) => Number(p.birth_year) === birthYear);
    if (byName !== null && byBirth !== null && byName !== byBirth) return null;
    return byName ?? byBirth;
  }

  // A confirmed statement on its person: the estimate and birth date; a
  // benefit already being received stays unless `keep` is false.
  function useStatement(person, { pia, keep, birthYear, birthMonth }) {
    person.pia = Math.max(0, Number(pia) || 0);
    if (keep === false) person.ss_now = 0;
    person.birth_year = birthYear;
    person.birth_month = birthMonth;
  }

  // The household's cash after an export's cash: added unless replacing.
  const cashAfter = (current, read, replace) => Math.round(replace ? read : (Number(current) || 0) + read);

  // =====================================================================
  // Brokerage CSV

  // Text to rows of trimmed cells: quoted cells may hold commas, doubled
  // quotes and line ends; a row ends at LF, CR or CRLF.
  function parseCsv(text) {
    const rows = [];
    const n = text.length;
    let row = [];
    let start = 0; // where the unquoted run of the current cell began
    let quoted = ''; // what quoted parts of the current cell held
    let open = false; // something read since the row began
    const cell = (end) => {
      const value = (quoted ? quoted + text.slice(start, end) : text.slice(start, end)).trim();
      quoted = '';
      return value;
    };
    let i = 0;
    while (i < n) {
      const c = text.charCodeAt(i);
      if (c === 34) {
        // A quoted part: up to the next lone quote; "" stands for one.
        quoted += text.slice(start, i);
        let from = i + 1;
        for (;;) {
          const q = text.indexOf('"', from);
          if (q < 0) {
            quoted += text.slice(from);
            i = n;
            break;
          }
          quoted += text.slice(from, q);
          if (text.charCodeAt(q + 1) === 34) {
            quoted += '"';
            from = q + 2;
          } else {
            i = q + 1;
            break;
          }
        }
        start = i;
        open = true;
      } else if (c === 44) {
        row.push(cell(i));
        start = ++i;
        open = true;
      } else if (c === 10 || c === 13) {
        row.push(cell(i));
        rows.push(row);
        row = [];
        open = false;
        i += c === 13 && text.charCodeAt(i + 1) === 10 ? 2 : 1;
        start = i;
      } else {
        i += 1;
        open = true;
      }
    }
    if (open) {
      row.push(cell(n));
      rows.push(row);
    }
    return rows;
  }

  // [column, exact names, contained names]; the leftmost match is used.
  const COLUMNS = [
    ['value', ['current value', 'market value', 'total value', 'value'], ['current value', 'market value', 'mkt val']],
    ['basis', ['cost basis total', 'cost basis', 'total cost', 'cost', 'basis'], ['cost basis', 'total cost']],
    ['symbol', ['symbol'], ['symbol/cusip', 'ticker', 'symbol']],
    ['name', ['name'], ['description', 'investment name', 'security name', 'security description']],
    ['acquired', [], ['acquired', 'open date', 'date acquired', 'purchase date', 'trade date']],
    ['term', ['term'], ['holding period', 'short-term', 'long-term', 'short term', 'long term', 'shortterm', 'longterm']],
    ['method', [], ['method']],
    ['type', ['type'], ['security type', 'asset type']],
  ];

  function headerOf(rows) {
    for (let r = 0; r < Math.min(rows.length, 40); r++) {
      const names = rows[r].map((c) => c.toLowerCase());
      const cols = {};
      for (const [key, exact, contained] of COLUMNS) {
        const i = names.findIndex((name) => exact.includes(name) || contained.some((part) => name.includes(part)));
        if (i >= 0) cols[key] = i;
      }
      if (cols.value !== undefined && cols.basis !== undefined) return { row: r, cols };
    }
    return null;
  }

  function firmOf(text) {
    if (/fidelity|spaxx|fzfxx/i.test(text)) return 'Fidelity';
    if (/schwab|swvxx/i.test(text)) return 'Schwab';
    if (/vanguard|vmfxx/i.test(text)) return 'Vanguard';
    if (/jones/i.test(text)) return 'Edward Jones';
    return 'your brokerage';
  }

  // A cell's amount, or null when it holds none.
  function cellAmount(cell) {
    const t = String(cell || '').replace(/[$,\s]/g, '');
    if (t === '' || t === '--') return null;
    const paren = /^\((.*)\)$/.exec(t);
    const value = Number(paren ? paren[1] : t);
    if (!Number.isFinite(value) || (paren && paren[1] === '')) return null;
    return paren ? -value : value;
  }

  const FLAGS = [
    ['advisory', /bridge builder|strategic advisers|consulting group|pathway|\blpl\b|ameriprise managed|managed account fund/i,
      'Offered only inside advisory programs: it may not be able to move in kind. Ask the receiving firm before transferring.'],
    ['illiquid', /non-?traded|interval fund|private equity|private credit|private reit|\bbdc\b|tender offer/i,
      'Hard to sell or move: redemption limits or no public market. Ask the issuer and the receiving firm.'],
    ['note', /structured|market[- ]linked|buffered|autocall|principal protected/i,
      'A structured note: it may not transfer or may only sell at a discount before maturity.'],
    ['annuity', /annuity|insurance/i,
      'An annuity is a contract with the insurer, not a brokerage holding: moving it has its own rules and surrender charges.'],
    ['uit', /unit investment trust|\buit\b/i, 'A unit investment trust: some firms can\u2019t hold it; it may need to be sold or held to its end date.'],
    ['class', /\bclass\s+(?:f(?:-?[123])?|i(?:-?2)?|r-?6|z|adv)\b|institutional|\binst\b|advisor class|advisory class/i,
      'An advisory or institutional share class: the receiving firm may convert it to another class of the same fund.'],
  ];
  const FLAG_TEXT = Object.fromEntries(FLAGS.map(([flag, , text]) => [flag, text]));
  const flagOf = (text) => (FLAGS.find(([, pattern]) => pattern.test(text)) || [''])[0];

  const CASH = /\bcash\b|money market|core position|spaxx|fdrxx|vmfxx|swvxx|fzfxx|sweep|insured deposit/i;
  const FUND = /fund|admiral|investor|portfolio|trust|\bclass [a-z]\b/i;

  // A date cell as a time, or null: 1/31/2025, 2025-01-31, Jan 31 2025.
  function cellDate(cell) {
    const t = String(cell || '').trim();
    let m = /^(\d{1,2})\/(\d{1,2})\/(\d{2}|\d{4})\b/.exec(t);
    if (m) return Date.UTC(m[3].length === 2 ? 2000 + Number(m[3]) : Number(m[3]), m[1] - 1, Number(m[2]));
    m = /^(\d{4})-(\d{2})-(\d{2})/.exec(t);
    if (m) return Date.UTC(Number(m[1]), m[2] - 1, Number(m[3]));
    m = /^([a-z]{3})[a-z]*\.? (\d{1,2}),? (\d{4})$/i.exec(t);
    const month = m ? 'janfebmaraprmayjunjulaugsepoctnovdec'.indexOf(m[1].toLowerCase()) : -1;
    if (month >= 0 && month % 3 === 0) return Date.UTC(Number(m[3]), month / 3, Number(m[2]));
    return null;
  }

  // "Total Stock Market Index" is a fund, not a total row. Two plain
  // patterns, not one with a wildcard between, which took quadratic time.
  const TOTAL_FUND = /total\s+(?:stock|bond|international|world)\b/i;
  function totalFund(label) {
    const m = TOTAL_FUND.exec(label);
    return !!m && /\b(?:market|index)/i.test(label.slice(m.index + m[0].length));
  }

  // A brokerage export's text to its holdings. `today` is a Date; text
  // cells are cut to `most` characters (the household's label length), so
  // no pattern sees an unbounded text.
  function readHoldings(text, today, most) {
    const rows = parseCsv(text);
    const header = headerOf(rows);
    if (!header) throw failure(SAY.noHeader);
    const { cols } = header;
    const at = (row, key) => (cols[key] === undefined ? '' : row[cols[key]] || '').slice(0, most);
    const yearAgo = Date.UTC(today.getUTCFullYear() - 1, today.getUTCMonth(), today.getUTCDate());
    const holdings = [];
    let cash = 0;
    let skipped = 0;
    for (const row of rows.slice(header.row + 1)) {
      if (row.every((c) => c === '')) continue;
      const symbol = at(row, 'symbol').replace(/\*+$/, '');
      const label = (symbol + ' ' + at(row, 'name')).trim().slice(0, most);
      if (!totalFund(label) && (/^(?:account )?total/i.test(label) || /pending activity/i.test(label) || /^cash & cash investments total/i.test(label))) continue;
      const value = cellAmount(at(row, 'value'));
      const basis = cellAmount(at(row, 'basis'));
      if (value === null || value <= 0) {
        skipped += 1;
        continue;
      }
      if (CASH.test(label) && (basis === null || Math.abs(basis - value) <= 1)) {
        cash += value;
        continue;
      }
      if (basis === null) {
        skipped += 1;
        continue;
      }
      const type = at(row, 'type');
      const method = at(row, 'method');
      const acquired = cellDate(at(row, 'acquired'));
      const short = /short/i.test(at(row, 'term')) || (acquired !== null && acquired > yearAgo);
      const looksFund = FUND.test(at(row, 'name')) || /mutual/i.test(type);
      const avg = /average/i.test(method) || (looksFund && cols.acquired === undefined && !/specific|fifo|lot/i.test(method));
      holdings.push({ label, symbol, value, basis, short, avg, flag: flagOf(label + ' ' + type), er: 0 });
    }
    if (!holdings.length && !cash) throw failure(SAY.noHoldings);
    return { firm: firmOf(text), holdings, cash, skipped };
  }

  // Holdings to at most 8 lots for the engine: losses, short-term, then low,
  // mid and deep gains, each of those split by fund cost (costly first).
  function groupLots(holdings, defaultEr) {
    const groups = new Map();
    for (const h of holdings) {
      const gain = 1 - h.basis / Math.max(h.value, 1e-9);
      const cost = h.er > 0 ? h.er : defaultEr;
      const costly = cost >= 0.004 ? 0 : 1;
      let order;
      if (h.short) order = 1;
      else if (gain < -0.01) order = 0;
      else order = 2 + 2 * (gain < 0.25 ? 0 : gain < 0.6 ? 1 : 2) + costly;
      if (!groups.has(order)) groups.set(order, { value: 0, basis: 0, costValue: 0, short: order === 1 });
      const g = groups.get(order);
      g.value += h.value;
      g.basis += h.basis;
      g.costValue += cost * h.value;
    }
    return [...groups.keys()]
      .sort((a, b) => a - b)
      .map((order) => {
        const g = groups.get(order);
        return {
          value: Math.round(g.value),
          basis: Math.round(g.basis),
          short: g.short,
          er: Math.round((g.costValue / Math.max(g.value, 1)) * 1e5) / 1e5,
        };
      })
      .slice(0, 8);
  }

  // =====================================================================
  // A dropped or chosen file: a File object, or from the desktop host
  // {name, text} (UTF-8 content) or {name, b64} (anything else).

  async function fileBytes(file) {
    if (typeof file.arrayBuffer === 'function') return new Uint8Array(await file.arrayBuffer());
    if (typeof file.b64 === 'string') return Uint8Array.from(atob(file.b64), (c) => c.charCodeAt(0));
    return new TextEncoder().encode(String(file.text || ''));
  }

  // UTF-8 when it is; otherwise the Windows Latin-1 that older exports use.
  async function fileText(file) {
    if (typeof file.text === 'string') return file.text;
    const bytes = await fileBytes(file);
    try {
      return new TextDecoder('utf-8', { fatal: true }).decode(bytes);
    } catch {
      return new TextDecoder('windows-1252').decode(bytes);
    }
  }

  const pure = {
    SAY, routeFile, pageRows, rowAmounts, recognise1040, lineOf, statementPerson, useStatement, cashAfter,
    parseCsv, cellAmount, readHoldings, groupLots, firmOf, FLAG_TEXT,
  };

  if (typeof module === 'object' && module.exports) {
    module.exports = pure;
    return;
  }

  // As the page's worker: a brokerage export read away from the screen, so
  // a large one never freezes the page. In: {file (a File or its text),
  // today (a time), most (the label length)}; out: {read} or {sentence}.
  if (!scope.document) {
    scope.onmessage = async ({ data }) => {
      try {
        const text = typeof data.file === 'string' ? data.file : await fileText(data.file);
        scope.postMessage({ read: readHoldings(text, new Date(data.today), data.most) });
      } catch (e) {
        scope.postMessage({ sentence: (e && e.sentence) || SAY.unread });
      }
    };
    return;
  }

  // =====================================================================
  // In the page

  const SV = scope.SV;
  const doc = scope.document;
  const SVDocs = (scope.SVDocs = scope.SVDocs || {});
  Object.assign(SVDocs, pure);
  const el = (...args) => SV.el(...args);
  const sleep = (ms) => new Promise((done) => scope.setTimeout(done, ms));

  // ---------------------------------------------------------------------
  // PDF.js, loaded once on first use. Its current builds are ES modules:
  // imported from the page's own origin, with its worker a module worker
  // from the same place, started once and kept for every later document.
  // Nothing in it may fetch or evaluate anything.

  let pdfjs = null;
  function loadPdfjs() {
    pdfjs ??= import('/assets/vendor/pdfjs-pdf.min.js')
      .then((lib) => {
        lib.GlobalWorkerOptions.workerSrc = '/assets/vendor/pdfjs-pdf.worker.min.js';
        return { lib, worker: new lib.PDFWorker({ name: 'documents' }) };
      })
      .catch(() => {
        throw failure(SAY.pdfjs);
      });
    return pdfjs;
  }

  // The positioned items of a page: text, filled form fields as boxes at
  // their baseline, ticked check boxes and radio buttons as ticks.
  async function pageItems(page) {
    const items = [];
    const text = await page.getTextContent();
    for (const item of text.items) {
      const str = typeof item.str === 'string' ? item.str.trim() : '';
      if (str) items.push({ str, x: item.transform[4], y: item.transform[5] });
    }
    for (const a of await page.getAnnotations()) {
      if (a.subtype !== 'Widget' || !Array.isArray(a.rect)) continue;
      const [x1, y1, x2, y2] = a.rect;
      const x = Math.min(x1, x2);
      const y = Math.min(y1, y2) + Math.min(0.2 * Math.abs(y2 - y1), 3);
      if (a.checkBox || a.radioButton) {
        const on = a.checkBox ? a.exportValue : a.buttonValue;
        if (on !== undefined && on !== null && a.fieldValue === on) items.push({ str: '\u2612', x, y, box: true, tick: true });
      } else if (a.fieldType !== 'Btn') {
        const value = String(Array.isArray(a.fieldValue) ? a.fieldValue.join(' ') : a.fieldValue ?? '').trim();
        if (value) items.push({ str: value, x, y, box: true });
      }
    }
    return items;
  }

  async function read1040(file, onLate) {
    const bytes = await fileBytes(file);
    if (!bytes.length) throw failure(SAY.empty);
    const { lib, worker } = await loadPdfjs();
    // Current releases evaluate no code at all; the flag keeps it so.
    const task = lib.getDocument({
      data: bytes,
      worker,
      isEvalSupported: false,
      disableFontFace: true,
      useSystemFonts: false,
      stopAtErrors: false,
      useWorkerFetch: false,
      useWasm: false,
      enableXfa: false,
      isOffscreenCanvasSupported: false,
      isImageDecoderSupported: false,
      disableAutoFetch: true,
      disableStream: true,
      verbosity: 0,
    });
    onLate(() => task.destroy());
    let pdf;
    try {
      pdf = await task.promise;
    } catch (e) {
      throw failure(e && e.name === 'PasswordException' ? SAY.password : SAY.damaged);
    }
    const pages = [];
    try {
      for (let n = 1; n <= Math.min(pdf.numPages, 12); n++) pages.push(await pageItems(await pdf.getPage(n)));
    } catch {
      throw failure(SAY.damaged);
    } finally {
      task.destroy();
    }
    const found = recognise1040(pages);
    return returnCard(file.name, found);
  }

  function returnCard(name, found) {
    const h = SV.S.h;
    const round = (key) => (found.values[key] === undefined ? null : Math.round(found.values[key]));
    const years = [2025, 2024, 2023, 2022];
    const year = years.includes(found.year) ? found.year : 2025;
    // A return's AGI and capital result can be losses.
    const money = (key, label, from) => ({
      key, label, line: (y) => 'Line ' + lineOf(key, y), value: round(from || key), help: found.notes[from || key], signed: key === 'agi' || key === 'cap_gain',
    });
    return {
      source: name + ' \u00b7 Form 1040',
      intro: 'These figures were read from the return. They set Medicare premiums two years later, this year\u2019s underpayment safe harbor, and the starting point for the plan.',
      fields: [
        { key: 'year', label: 'Tax year of this return', kind: 'seg', options: years.map((y) => [y, String(y)]), value: year },
        { key: 'joint', label: 'Filing status', kind: 'seg', options: [[false, 'Single'], [true, 'Married filing jointly']], value: found.joint === null ? !!h.married : found.joint },
        money('wages', 'Wages'),
        money('agi', 'Adjusted gross income'),
        money('exempt_int', 'Tax-exempt interest'),
        money('ira', 'IRA distributions', 'ira_gross'),
        money('pensions', 'Pensions and annuities', 'pen_gross'),
        money('ss_gross', 'Social Security benefits'),
        money('ss_taxable', 'Taxable Social Security'),
        money('cap_gain', 'Capital gain or loss'),
        money('taxable', 'Taxable income'),
        money('total_tax', 'Total tax'),
        money('withheld', 'Federal tax withheld'),
      ],
      use(hh, v) {
        const num = (key) => Number(v[key]) || 0;
        const magi = num('agi') + num('exempt_int');
        hh.prior = hh.prior || {};
        if (v.year === 2025) {
          if (num('agi')) {
            hh.prior.agi1 = num('agi');
            hh.prior.magi1 = magi;
          }
          if (num('total_tax')) hh.prior.tax1 = num('total_tax');
        } else if (v.year === 2024 && num('agi')) {
          hh.prior.magi2 = magi;
        }
        if (num('exempt_int') > 0 && !(Number(hh.muni) > 0)) hh.muni = num('exempt_int');
        const keys = ['wages', 'agi', 'exempt_int', 'ira', 'pensions', 'ss_gross', 'ss_taxable', 'cap_gain', 'taxable', 'total_tax', 'withheld'];
        hh.ui.returns = hh.ui.returns || {};
        hh.ui.returns[v.year] = { joint: !!v.joint, ...Object.fromEntries(keys.map((k) => [k, num(k)])) };
      },
    };
  }

  // ---------------------------------------------------------------------
  // The Social Security statement

  const byName = (root, name) => root.getElementsByTagNameNS('*', name);
  const MONTHS = ['January', 'February', 'March', 'April', 'May', 'June', 'July', 'August', 'September', 'October', 'November', 'December'];

  // The statement's elements, or null when it is not well-formed XML. Read
  // as the content of an empty XML document's root: broken XML then throws,
  // where DOMParser would build its styled error element, which the page's
  // policy refuses with a console error each time.
  function xmlOf(text) {
    const holder = doc.implementation.createDocument(null, 'statement', null);
    try {
      holder.documentElement.innerHTML = text.replace(/^\uFEFF?\s*<\?xml[^>]*\?>/, '');
    } catch {
      return null;
    }
    return holder.documentElement.firstElementChild ? holder : null;
  }

  async function readSsa(file) {
    const xml = xmlOf(await fileText(file));
    if (!xml) throw failure(SAY.xml);
    const born = /^(\d{4})-(\d{2})/.exec(((byName(xml, 'DateOfBirth')[0] || {}).textContent || '').trim());
    const month = born ? Number(born[2]) : 0;
    if (!born || month < 1 || month > 12) throw failure(SAY.noBirth);
    const birthYear = Number(born[1]);
    const earnings = [];
    for (const node of byName(xml, 'Earnings')) {
      const year = Number(node.getAttribute('startYear') || node.getAttribute('StartYear'));
      const pay = byName(node, 'FicaEarnings')[0];
      const amount = pay && pay.textContent.trim() !== '' ? Number(pay.textContent.trim()) : NaN;
      if (year > 1900 && Number.isFinite(amount) && amount >= 0) earnings.push({ year, amount });
    }
    if (!earnings.length) throw failure(SAY.noEarnings);
    // The engine's refusal is a sentence for the user.
    const answer = await scope.Engine.statementPia(birthYear, earnings).catch((e) => {
      throw failure(e.message);
    });
    const benefit = Math.round(answer.pia);
    const projected = answer.projected;
    const nameNode = byName(xml, 'Name')[0];
    const name = nameNode ? SV.bounded(nameNode.textContent.trim(), SV.LIMITS.name) : '';
    return statementCard(file.name, { name, birthYear, birthMonth: month, benefit, projected, records: earnings.length });
  }

  // A person of the household as the card names them.
  const personName = (h, i) => (h.people[i] && h.people[i].name) || (i === 0 ? 'You' : 'Your spouse');

  // What confirming the statement does, in words.
  function statementSays(h, v) {
    if (v.who === null || v.who === undefined) return 'Choose whose statement this is: nothing is changed until you do.';
    const label = personName(h, v.who);
    const now = Number(h.people[v.who].ss_now) || 0;
    const estimate = SV.cap(SV.whose(label)) + ' estimate at full retirement age becomes ' + SV.money(Number(v.pia) || 0) + ' a month';
    if (!(now > 0)) return estimate + '.';
    const receives = 'the ' + SV.money(now) + ' a month ' + SV.says(label, 'receives', 'receive') + ' now';
    if (v.keep === false) return estimate + ', and ' + receives + ' is dropped: the plan will choose when ' + SV.says(label, 'claims', 'claim') + '.';
    return estimate + '. The benefit ' + SV.says(label, 'receives', 'receive') + ' now, ' + SV.money(now) + ' a month, stays.';
  }

  function statementCard(source, { name, birthYear, birthMonth, benefit, projected, records }) {
    const h = SV.S.h;
    const people = h.married ? h.people.slice(0, 2) : h.people.slice(0, 1);
    const who = people.map((_, i) => [i, personName(h, i)]);
    const collecting = (v) => v.who !== null && v.who !== undefined && Number(h.people[v.who].ss_now) > 0;
    return {
      source: source + ' \u00b7 Social Security statement',
      fields: [
        { key: 'who', label: 'This statement is for', kind: 'seg', options: who, value: statementPerson(people, { name, birthYear, birthMonth }) },
        { key: 'born', label: 'Born', kind: 'info', value: MONTHS[birthMonth - 1] + ' ' + birthYear + (name ? ' \u00b7 ' + name : '') },
        {
          key: 'pia',
          label: 'Monthly benefit at full retirement age',
          value: benefit,
          post: '/month',
          est: 'Worked out from the earnings record',
          help: 'Worked out from the earnings record the way SSA does (wage-indexed, highest 35 years). The statement\u2019s own figure is exact: type it here if it differs.',
        },
        {
          key: 'years',
          label: 'Years of earnings on record',
          kind: 'info',
          value: String(records) + (projected ? ' (plus ' + projected + ' projected at the latest pay, as the statement does)' : ''),
        },
        {
          key: 'keep',
          label: (v) => (collecting(v) ? SV.cap(SV.whose(personName(h, v.who))) + ' benefit now, ' + SV.money(h.people[v.who].ss_now) + ' a month' : 'Benefit now'),
          kind: 'seg',
          options: [[true, 'Keeps being paid'], [false, 'Not collecting yet']],
          value: true,
          help: 'Choose "Not collecting yet" only if the benefit has stopped or was entered by mistake.',
          shown: collecting,
        },
      ],
      says: (v) => statementSays(h, v),
      missing: (v) => (v.who === null || v.who === undefined ? 'Choose whose statement this is.' : ''),
      use(hh, v) {
        useStatement(hh.people[v.who], { pia: v.pia, keep: collecting(v) ? v.keep : true, birthYear, birthMonth });
        if (!Array.isArray(hh.ui.ages)) hh.ui.ages = [63, 61];
        hh.ui.ages[v.who] = YEAR - birthYear;
      },
    };
  }

  // ---------------------------------------------------------------------
  // Brokerage CSV

  async function readCsv(file, onLate) {
    const worker = new scope.Worker('/assets/docs.js');
    const answer = await new Promise((done) => {
      worker.onmessage = (event) => done(event.data);
      worker.onerror = () => done({ sentence: SAY.unread });
      onLate(() => done({ sentence: SAY.slow }));
      // A File goes as it is; the host's contents as text.
      Promise.resolve(typeof file.arrayBuffer === 'function' ? file : fileText(file)).then((content) =>
        worker.postMessage({ file: content, today: Date.now(), most: SV.LIMITS.label }),
      );
    });
    worker.terminate();
    if (answer.sentence) throw failure(answer.sentence);
    return holdingsCard(file.name, answer.read);
  }

  // Up to `most` names, then " and N more".
  function someOf(list, most) {
    const names = list.slice(0, most).map((h) => h.symbol || h.label).join(', ');
    return list.length > most ? names + ' and ' + (list.length - most) + ' more' : names;
  }

  function holdingsCard(name, read) {
    const { firm, holdings, cash, skipped } = read;
    const h = SV.S.h;
    const total = holdings.reduce((s, x) => s + x.value, 0);
    const basis = holdings.reduce((s, x) => s + x.basis, 0);
    const advisor = h.advisor && h.advisor.active ? h.advisor : null;
    const gain = 1 - basis / Math.max(total, 1);
    const intro =
      SV.plural(holdings.length, 'holding', 'holdings') + ' worth ' + SV.money(total) + (cash > 0 ? ' plus ' + SV.money(cash) + ' in cash' : '') +
      '. Overall ' + Math.round(gain * 100) + '% of it is untaxed gain.';
    const fields = [
      { key: 'total', label: 'Holdings with cost basis', line: SV.plural(holdings.length, 'row', 'rows'), value: Math.round(total) },
      { key: 'basis', label: 'Their cost basis', value: Math.round(basis) },
      { key: 'cash', label: 'Cash and money market', value: Math.round(cash) },
      { key: 'cash_now', label: 'Cash and savings you have now', kind: 'info', value: SV.money(h.cash), shown: () => h.cash > 0 },
      {
        key: 'replace',
        label: 'This export\u2019s cash',
        kind: 'seg',
        options: [[false, 'Add it to cash and savings'], [true, 'Replace cash and savings with it']],
        value: false,
        help: 'Replace only when the ' + SV.money(h.cash) + ' already entered is this same account.',
        shown: (v) => h.cash > 0 && v.cash > 0,
      },
    ];
    if (advisor) {
      const er = Number.isFinite(Number(advisor.er_old)) ? Number(advisor.er_old) : 0.0055;
      fields.push({
        key: 'er',
        label: 'Average fund expense ratio of these holdings',
        kind: 'num',
        post: '%',
        est: true,
        decimals: 2,
        value: Math.round(er * 10000) / 100,
        help: 'From the statement or each fund\u2019s fact sheet. Edit single holdings later in the unwind queue.',
      });
    }
    return {
      source: name + ' \u00b7 ' + firm + ' export',
      intro,
      fields,
      extras: holdingsExtras(read),
      says: (v) => cashSays(h.cash, Number(v.cash) || 0, v.replace),
      use(hh, v) {
        const valueScale = v.total > 0 && total > 0 ? v.total / total : 1;
        const basisScale = v.basis > 0 && basis > 0 ? v.basis / basis : 1;
        const kept = holdings.map((x) => ({ ...x, value: x.value * valueScale, basis: x.basis * basisScale }));
        let er = null;
        if (v.er !== undefined && hh.advisor) {
          er = Math.max(0, Number(v.er) || 0) / 100;
          hh.advisor.er_old = er;
        }
        const fallback = er ?? (hh.advisor && Number(hh.advisor.er_old)) ?? 0;
        hh.lots = groupLots(kept, Number.isFinite(fallback) ? fallback : 0);
        hh.taxable = Math.round(kept.reduce((s, x) => s + x.value, 0));
        if (hh.taxable > 0) hh.gain_share = Math.min(0.98, Math.max(0, 1 - kept.reduce((s, x) => s + x.basis, 0) / hh.taxable));
        if (v.cash > 0) hh.cash = cashAfter(hh.cash, Number(v.cash), v.replace);
        hh.ui.holdings = kept;
        hh.ui.firm = firm;
      },
    };
  }

  // What confirming the export does to cash and savings, in words.
  function cashSays(current, read, replace) {
    const now = Number(current) || 0;
    if (!(read > 0)) return 'Cash and savings stay ' + SV.money(now) + '.';
    const after = SV.money(cashAfter(now, read, replace));
    if (!(now > 0)) return 'Cash and savings become ' + after + '.';
    if (replace) return 'Cash and savings become ' + after + ', replacing the ' + SV.money(now) + ' entered now.';
    return 'Cash and savings become ' + after + ': the ' + SV.money(now) + ' entered now plus ' + SV.money(read) + ' from this export.';
  }

  function holdingsExtras({ firm, holdings, skipped }) {
    const extras = [];
    const largest = [...holdings].sort((a, b) => b.value - a.value).slice(0, 10);
    if (largest.length) {
      const chips = (x) =>
        [x.short && 'Under a year', x.avg && 'Average cost?', x.flag && 'Ask before moving'].filter(Boolean).map((text) => el('span', { class: 'doc-tag', text }));
      extras.push(
        el('div', { class: 'table-wrap' }, [
          el('table', { class: 'compare doc-holdings' }, [
            el('thead', {}, [
              el('tr', {}, [
                el('th', { attrs: { scope: 'col' }, text: 'Largest holdings' }),
                el('th', { attrs: { scope: 'col' }, text: 'Value' }),
                el('th', { attrs: { scope: 'col' }, text: 'Gain' }),
                el('th', { attrs: { scope: 'col' } }, [el('span', { class: 'visually-hidden', text: 'Notes' })]),
              ]),
            ]),
            el(
              'tbody',
              {},
              largest.map((x) =>
                el('tr', {}, [
                  el('th', { attrs: { scope: 'row' }, text: x.label.slice(0, 48) }),
                  el('td', { class: 'fig', text: SV.money(x.value) }),
                  el('td', { class: 'fig', text: Math.round((1 - x.basis / x.value) * 100) + '%' }),
                  el('td', {}, chips(x)),
                ]),
              ),
            ),
          ]),
        ]),
      );
    }
    const avg = holdings.filter((x) => x.avg);
    if (avg.length) {
      extras.push(
        el('div', { class: 'banner banner-warn' }, [
          SV.icon('warn'),
          el('p', {}, [
            el('strong', { text: 'Average cost trap. ' }),
            someOf(avg, 4) + ' may be on "average cost", which can\u2019t sell chosen lots. Before any sale, ask ' + firm + ' to switch future sales of these to specific identification.',
          ]),
        ]),
      );
    }
    const flagged = holdings.filter((x) => x.flag);
    if (flagged.length) {
      const kinds = FLAGS.map(([flag]) => flag).filter((flag) => flagged.some((x) => x.flag === flag));
      extras.push(
        el('div', { class: 'banner banner-warn' }, [
          SV.icon('warn'),
          el('div', { class: 'doc-flags' }, [
            el('p', {}, [el('strong', { text: SV.plural(flagged.length, 'holding', 'holdings') + ' to ask about before a transfer.' })]),
            ...kinds.map((flag) => el('p', { text: someOf(flagged.filter((x) => x.flag === flag), 3) + ': ' + FLAG_TEXT[flag] })),
          ]),
        ]),
      );
    }
    if (skipped) {
      extras.push(el('p', { class: 'small', text: SV.plural(skipped, 'row', 'rows') + ' without a value or cost basis ' + (skipped === 1 ? 'was' : 'were') + ' left out.' }));
    }
    return extras;
  }

  // ---------------------------------------------------------------------
  // The confirmation card

  const isFound = (f) => !f.est && f.value !== null && f.value !== undefined && f.value !== '';

  function cardRow(f, values, rowId, changed) {
    const kind = f.kind || 'money';
    const set = (v) => {
      values[f.key] = v;
      changed();
    };
    let control;
    if (kind === 'money') control = SV.ui.moneyInput(f.value ?? 0, set, { id: rowId, unit: f.post, signed: f.signed });
    else if (kind === 'num') control = SV.ui.numInput(f.value ?? 0, set, { id: rowId, after: f.post, decimals: f.decimals, blankZero: !isFound(f) && !f.est });
    else if (kind === 'seg') control = SV.ui.seg(f.options, f.value, set, { id: rowId });
    else control = el('p', { class: 'doc-info', attrs: { id: rowId }, text: String(f.value) });
    const node = SV.ui.field(typeof f.label === 'function' ? f.label(values) : f.label, control, f.help, { class: 'doc-row' + (kind === 'seg' || kind === 'info' ? ' doc-wide' : '') });
    if (kind === 'info') node.label.removeAttribute('for');
    const meta = el('div', { class: 'doc-meta' });
    const pill = f.line ? el('span', { class: 'doc-pill' }) : null;
    if (pill) meta.append(pill);
    if (kind === 'money' || kind === 'num') {
      const state = f.est
        ? el('span', { class: 'doc-state doc-est' }, [SV.icon('info'), f.est === true ? 'Not in the file: a default to edit' : f.est])
        : isFound(f)
          ? el('span', { class: 'doc-state doc-found' }, [SV.icon('ok'), 'Found'])
          : el('span', { class: 'doc-state doc-missing' }, [SV.icon('warn'), 'Not read: enter it if the return shows an amount']);
      state.id = rowId + '-state';
      meta.append(state);
      const target = control.control || control;
      target.setAttribute('aria-describedby', [state.id, target.getAttribute('aria-describedby')].filter(Boolean).join(' '));
      if (!isFound(f) && !f.est) node.classList.add('missing');
    }
    node.insertBefore(meta, node.label.nextSibling);
    node.append(control);
    node.pill = pill;
    return node;
  }

  let cardSeq = 0;

  // Shows the card; settles when it closes in any way (true when used).
  function review(card) {
    return new Promise((settle) => {
      const values = Object.fromEntries(card.fields.map((f) => [f.key, f.value]));
      const id = 'sv-doc-' + ++cardSeq;
      // Every choice repaints the line numbers (they follow the tax year),
      // the rows that apply and the words on what confirming changes.
      const says = el('span');
      const problem = el('p', { class: 'bad doc-problem', attrs: { role: 'alert' } });
      const paint = () => {
        card.fields.forEach((f, i) => {
          if (rows[i].pill) rows[i].pill.textContent = typeof f.line === 'function' ? f.line(values.year) : f.line;
          if (f.shown) rows[i].hidden = !f.shown(values);
          if (typeof f.label === 'function') rows[i].label.textContent = f.label(values);
        });
        if (card.says) says.textContent = card.says(values);
        problem.textContent = '';
      };
      const rows = card.fields.map((f, i) => cardRow(f, values, id + '-' + i, paint));
      paint();
      let used = false;
      const body = [
        el('div', { class: 'doc-head' }, [SV.chip('good', 'Read on this device'), el('p', { class: 'doc-source', text: card.source })]),
        card.intro && el('p', { class: 'doc-intro', text: card.intro }),
        el('div', { class: 'doc-rows' }, rows),
        card.says && el('p', { class: 'doc-says', attrs: { 'aria-live': 'polite' } }, [el('strong', { text: 'On confirming: ' }), says]),
        problem,
        ...(card.extras || []),
        el('p', { class: 'small', text: 'Check each figure against the document. Corrections stay on this device like everything else.' }),
      ];
      SV.modal('Confirm extracted numbers', body, (close) => [
        SV.button('Confirm and use', {
          class: 'btn btn-primary',
          on: {
            click: () => {
              const missing = card.missing && card.missing(values);
              if (missing) {
                problem.textContent = missing;
                const unanswered = rows.find((r) => r.querySelector('.seg') && !r.querySelector('[aria-pressed="true"]'));
                if (unanswered) unanswered.querySelector('button').focus();
                return;
              }
              used = true;
              const documentsFirst = !SV.isReady();
              SV.update((hh) => {
                hh.ui = hh.ui || {};
                card.use(hh, values);
                // Started from documents: the plan waits for the pre-tax
                // savings when none of them gave any.
                if (documentsFirst && hh.ui.ask_pretax === undefined && !hh.people.some((p) => Number(p.pretax) > 0)) hh.ui.ask_pretax = true;
              });
              close();
              SV.rerender();
            },
          },
        }),
        SV.button('Cancel', { class: 'btn', on: { click: () => close() } }),
      ], () => settle(used));
      const dialog = doc.querySelector('.dialog');
      if (dialog) dialog.classList.add('doc-card');
    });
  }

  // ---------------------------------------------------------------------
  // Drop boxes

  const ACCEPT = '.pdf,application/pdf,.xml,text/xml,application/xml,.csv,.txt,text/csv';
  const READERS = { pdf: read1040, xml: readSsa, csv: readCsv };

  // How long one document may take to read. A reader still busy then is
  // stopped (its worker ended) and the document gets its sentence, so the
  // documents after it don't wait behind it.
  SVDocs.readLimitMs = 60000;
  function readWithinLimit(reader, file) {
    const stops = [];
    let timer = 0;
    const late = new Promise((_, fail) => {
      timer = scope.setTimeout(() => {
        for (const stop of stops) stop();
        fail(failure(SAY.slow));
      }, SVDocs.readLimitMs);
    });
    const reading = reader(file, (stop) => stops.push(stop));
    reading.catch(() => {}); // once late, its own failure is nobody's news
    return Promise.race([reading, late]).finally(() => scope.clearTimeout(timer));
  }

  function uploadIcon() {
    const NS = 'http://www.w3.org/2000/svg';
    const node = doc.createElementNS(NS, 'svg');
    for (const [k, v] of Object.entries({ class: 'icon drop-icon', viewBox: '0 0 24 24', 'aria-hidden': 'true', focusable: 'false' })) node.setAttribute(k, v);
    const path = doc.createElementNS(NS, 'path');
    path.setAttribute('d', 'M12 15V4M7.5 8.5 12 4l4.5 4.5M4 15v3a2 2 0 0 0 2 2h12a2 2 0 0 0 2-2v-3');
    node.append(path);
    return node;
  }

  const randomId = () => 'sv-file-' + Array.from(scope.crypto.getRandomValues(new Uint8Array(6)), (b) => (b % 36).toString(36)).join('');

  // What the drop boxes say: the file being read and the failures of the
  // latest files. Kept here, not in a box: confirming a card redraws the
  // screen, and the boxes drawn then go on showing it.
  const status = { reading: '', failures: [] };
  const paintStatus = () => doc.querySelectorAll('[data-drop]').forEach((box) => box.paintStatus && box.paintStatus());

  // One file after another, each waiting for its card; a later drop waits
  // for the earlier one.
  let queue = Promise.resolve();
  async function takeAll(files) {
    status.failures = [];
    for (const file of files) {
      status.reading = 'Reading ' + file.name + '\u2026';
      paintStatus();
      const route = routeFile(file.name, file.type);
      try {
        if (route.refuse) throw failure(route.refuse);
        if (route.reader === 'vault') {
          status.reading = '';
          paintStatus();
          SV.openVault(file);
          continue;
        }
        const card = await readWithinLimit(READERS[route.reader], file);
        status.reading = '';
        paintStatus();
        await review(card);
      } catch (e) {
        if (!e || !e.sentence) scope.console.error(e);
        status.reading = '';
        status.failures.push(file.name + ': ' + ((e && e.sentence) || SAY.unread));
        paintStatus();
      }
    }
    const asking = doc.querySelector('.doc-ask input');
    if (asking) {
      asking.focus({ preventScroll: true });
      asking.scrollIntoView({ behavior: 'smooth', block: 'center' });
    }
  }
  const takeFiles = (files) => (queue = queue.then(() => takeAll([...files])));

  function dropBox() {
    const id = randomId();
    const input = el('input', { class: 'visually-hidden', attrs: { type: 'file', id, multiple: true, accept: ACCEPT, tabindex: '-1', 'aria-hidden': 'true' } });
    const reading = el('p', { class: 'drop-reading' });
    const failures = el('div', { class: 'drop-failures' });
    const titleId = id + '-title';
    const box = el('div', { class: 'drop doc-drop', attrs: { 'data-drop': '', role: 'group', 'aria-labelledby': titleId } }, [
      uploadIcon(),
      el('div', { class: 'drop-text' }, [
        el('p', { class: 'drop-title', attrs: { id: titleId }, text: SV.dropText('Drop Form 1040 (PDF), Social Security statement (XML) or brokerage positions or tax lots (CSV)') }),
        el('p', { class: 'drop-line', text: 'Read in this window, on this device. Nothing is uploaded. You confirm every number before it is used.' }),
      ]),
      SV.button('Choose files', { class: 'btn btn-small', attrs: { 'aria-describedby': titleId }, on: { click: () => input.click() } }),
      input,
      el('div', { class: 'drop-status', attrs: { role: 'status', 'aria-live': 'polite' } }, [reading, failures]),
    ]);
    box.paintStatus = () => {
      reading.textContent = status.reading;
      failures.replaceChildren(...status.failures.map((text) => el('p', { class: 'bad', text })));
    };
    box.paintStatus();
    box.take = takeFiles;

    input.addEventListener('change', () => {
      const files = [...(input.files || [])];
      input.value = '';
      if (files.length) box.take(files);
    });
    box.addEventListener('dragover', (event) => {
      event.preventDefault();
      box.classList.add('over');
    });
    box.addEventListener('dragleave', (event) => {
      if (!box.contains(event.relatedTarget)) box.classList.remove('over');
    });
    // The window's own drop handler leaves drops on a box alone.
    box.addEventListener('drop', async (event) => {
      event.preventDefault();
      box.classList.remove('over');
      const files = await SV.droppedFiles(event);
      if (files.length) box.take(files);
    });
    return box;
  }

  // Asked under the drop box while the plan waits for the pre-tax savings
  // the documents did not give: an amount, or that there is none.
  function pretaxQuestion() {
    const id = randomId();
    let total = 0;
    const problem = el('p', { class: 'bad doc-problem', attrs: { role: 'alert' } });
    const answer = (change) => {
      SV.update((hh) => {
        change(hh);
        hh.ui.ask_pretax = false;
      });
      SV.rerender();
    };
    const use = () => {
      if (!(total > 0)) {
        problem.textContent = 'Type the total, or choose \u201cWe have none\u201d.';
        return;
      }
      answer((hh) => {
        const [first, second] = SV.splitTotal(total, hh.ui.split, hh.married);
        hh.people[0].pretax = first;
        if (hh.people[1]) hh.people[1].pretax = second;
      });
    };
    const box = SV.ui.moneyInput(0, (v) => (total = v), { id: id + '-total' });
    box.control.addEventListener('keydown', (event) => {
      if (event.key === 'Enter') use();
    });
    return el('section', { class: 'doc-ask', attrs: { 'aria-labelledby': id + '-title' } }, [
      el('h3', { class: 'doc-ask-title', attrs: { id: id + '-title' }, text: 'Before the plan: pre-tax retirement savings' }),
      el('p', {
        text: 'None of these documents gives a balance for a traditional IRA, 401(k), 403(b) or TSP. The plan waits for it: required withdrawals and Roth conversions are worked out from this money.',
      }),
      SV.ui.field('Total in pre-tax accounts, all of you', box, 'Add up the latest statements of every such account.'),
      el('div', { class: 'doc-ask-actions' }, [
        SV.button('Use this amount', { class: 'btn btn-primary btn-small', on: { click: use } }),
        SV.button('We have none', { class: 'btn btn-small', on: { click: () => answer(() => {}) } }),
      ]),
      problem,
    ]);
  }

  // The drop box, with the pre-tax question under it while it is open.
  function docsArea() {
    const box = dropBox();
    return SV.asksPretax(SV.S.h) ? el('div', { class: 'doc-area' }, [box, pretaxQuestion()]) : box;
  }

  // Files let go outside any drop box: a sealed file opens; anything else
  // goes to the drop box on screen, or to the documents section.
  async function dropAnywhere(files) {
    if (!files.length) return;
    const sealed = files.find((file) => /\.selvane$/i.test(file.name || ''));
    if (sealed) {
      SV.openVault(sealed);
      return;
    }
    const findBox = () => {
      const boxes = [...doc.querySelectorAll('[data-drop]')].filter((b) => typeof b.take === 'function');
      return boxes.find((b) => b.getClientRects().length > 0) || boxes[0];
    };
    let box = findBox();
    if (!box) {
      SV.go('numbers/docs');
      for (let i = 0; i < 20 && !box; i++) {
        await sleep(50);
        box = findBox();
      }
    }
    if (!box) {
      SV.toast('Open Your numbers to read a document.');
      return;
    }
    const fold = box.closest('details');
    if (fold && !fold.open) fold.open = true;
    box.scrollIntoView({ behavior: 'smooth', block: 'center' });
    box.take(files);
  }

  Object.assign(SVDocs, { dropBox: docsArea, dropAnywhere, review, read1040, readSsa, readCsv });
})(typeof window === 'object' ? window : globalThis);
