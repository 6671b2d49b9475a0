// What a browser test needs around its checks: its --bin and --out
// arguments, Debian's chromium driven by playwright-core (exit 77 when
// chromium is missing, which CTest reports as skipped), and "ok" / "not ok"
// lines with a count that sets the exit status.
'use strict';
const fs = require('fs');
const path = require('path');

function parseArgs(usage) {
  const args = {};
  for (let k = 2; k + 1 < process.argv.length; k += 2) args[process.argv[k].replace(/^--/, '')] = process.argv[k + 1];
  if (!args.bin || !args.out) {
    console.error('usage: ' + usage);
    process.exit(2);
  }
  return args;
}

function onPath(name) {
  for (const dir of (process.env.PATH || '').split(path.delimiter)) {
    const file = path.join(dir, name);
    try {
      fs.accessSync(file, fs.constants.X_OK);
      return file;
    } catch (e) {
      // not in this folder
    }
  }
  return null;
}

// The browser, launched; exits the process when it cannot be.
async function launch() {
  const chromiumPath = onPath('chromium');
  if (!chromiumPath) {
    console.log('SKIPPED: chromium is not on PATH (scripts/setup installs it)');
    process.exit(77);
  }
  let chromium;
  try {
    ({ chromium } = require(path.join(__dirname, 'node_modules', 'playwright-core')));
  } catch (e) {
    console.error('playwright-core is missing: run scripts/setup (npm ci in tests/viewer)');
    process.exit(1);
  }
  const launchArgs = process.getuid && process.getuid() === 0 ? ['--no-sandbox'] : [];
  return chromium.launch({ executablePath: chromiumPath, args: launchArgs });
}

const tally = { passed: 0, failed: 0 };
function check(ok, what, detail) {
  if (ok) {
    ++tally.passed;
    console.log('ok - ' + what);
  } else {
    ++tally.failed;
    console.log('not ok - ' + what + (detail === undefined ? '' : ': ' + detail));
  }
}

// Runs `body(browser)`, then prints the count and exits 0 when every check
// passed, 1 otherwise (also when `body` throws).
function run(body) {
  (async () => {
    const browser = await launch();
    try {
      await body(browser);
    } finally {
      await browser.close();
    }
    console.log(`${tally.passed} passed, ${tally.failed} failed`);
    process.exit(tally.failed ? 1 : 0);
  })().catch((e) => {
    console.error(e);
    process.exit(1);
  });
}

module.exports = { parseArgs, check, run, launch };
