#!/usr/bin/env node
// Serves the browser version's folder on 127.0.0.1 (used by ./play --web and the browser test).
// Usage: web_server.cjs DIR [PORT]   (PORT 0 picks a free one)
'use strict';
const http = require('http');
const fs = require('fs');
const path = require('path');

const types = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.wasm': 'application/wasm',
  '.bin': 'application/octet-stream',
  '.webmanifest': 'application/manifest+json',
  '.png': 'image/png',
  '.svg': 'image/svg+xml',
};

// A request handler that serves only the files directly in `dir`, at `mount` (a folder of the
// server's addresses, '/' or '/some/folder/').
function siteHandler(dir, mount = '/') {
  const root = path.resolve(dir);
  return (req, res) => {
    let name;
    try {
      name = decodeURIComponent(new URL(req.url, 'http://localhost').pathname);
    } catch (e) {
      name = '';
    }
    name = name.startsWith(mount) ? '/' + name.slice(mount.length) : '';
    if (name === '/') name = '/index.html';
    const file = path.join(root, path.basename(name));
    if (req.method !== 'GET' && req.method !== 'HEAD' || path.dirname(name) !== '/') {
      res.writeHead(404).end();
      return;
    }
    fs.readFile(file, (err, data) => {
      if (err) {
        res.writeHead(404, {'Content-Type': 'text/plain'}).end('not found\n');
        return;
      }
      res.writeHead(200, {
        'Content-Type': types[path.extname(file)] || 'application/octet-stream',
        'Cache-Control': 'no-cache',
      });
      res.end(req.method === 'HEAD' ? undefined : data);
    });
  };
}

// Resolves with the listening server of siteHandler(dir, mount).
function serve(dir, port, mount = '/') {
  const server = http.createServer(siteHandler(dir, mount));
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, '127.0.0.1', () => resolve(server));
  });
}

module.exports = {serve, siteHandler};

if (require.main === module) {
  const [dir, portText = '8080'] = process.argv.slice(2);
  if (!dir || !/^\d+$/.test(portText) || Number(portText) > 65535) {
    console.error('usage: web_server.cjs DIR [PORT]');
    process.exit(2);
  }
  serve(dir, Number(portText)).then(server => {
    console.log(`Tolv is served at http://127.0.0.1:${server.address().port}/ (Ctrl-C stops)`);
  }, err => {
    console.error(`tolv: cannot serve on port ${portText}: ${err.message}`);
    process.exit(1);
  });
}
