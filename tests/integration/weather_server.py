'''A loopback stand-in for the forecast service, reached as the host's web proxy.

    weather_server.py CERT KEY

Listens on 127.0.0.1 and prints "PORT <n>". The web view, told by the test build to use it
as its proxy, asks it to CONNECT to the service's host; it answers the tunnel itself with
TLS under the test's certificate for that host (nothing is forwarded anywhere) and serves
the compact forecast: a series around the present hour (8 °C and cloudy, then 10 °C and
rain) with an Expires header 30 minutes ahead. Each forecast request is printed as
"REQUEST <path and query> <user agent>".
'''

import http.server
import json
import socketserver
import ssl
import sys
import time
from email.utils import formatdate

PATH = '/weatherapi/locationforecast/2.0/compact'


def forecast(now):
    hour = int(now // 3600 * 3600)

    def point(t, c, sym):
        return {'time': time.strftime('%Y-%m-%dT%H:%M:%SZ', time.gmtime(t)),
                'data': {'instant': {'details': {'air_temperature': c}},
                         'next_1_hours': {'summary': {'symbol_code': sym}}}}
    return {'type': 'Feature', 'properties': {'timeseries': [
        point(hour - 3600, 8, 'cloudy'), point(hour, 8, 'cloudy'), point(hour + 3600, 8, 'cloudy'),
        point(hour + 7200, 10, 'rain')]}}


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = 'HTTP/1.1'
    tls = None

    def log_message(self, *args):
        pass

    def do_CONNECT(self):
        # The tunnel ends here: TLS for the requested host, then plain requests inside it.
        self.send_response(200, 'Connection established')
        self.end_headers()
        self.wfile.flush()
        try:
            self.connection = self.tls.wrap_socket(self.connection, server_side=True)
        except (ssl.SSLError, OSError):
            self.close_connection = True
            return
        self.rfile = self.connection.makefile('rb')
        self.wfile = self.connection.makefile('wb', buffering=0)
        self.close_connection = False

    def do_GET(self):
        path = self.path.split('?', 1)[0]
        if path != PATH:
            self.send_error(404)
            return
        print('REQUEST %s %s' % (self.path, self.headers.get('User-Agent', '')), flush=True)
        body = json.dumps(forecast(time.time())).encode()
        self.send_response(200)
        self.send_header('Content-Type', 'application/json')
        self.send_header('Content-Length', str(len(body)))
        self.send_header('Access-Control-Allow-Origin', '*')
        self.send_header('Expires', formatdate(time.time() + 1800, usegmt=True))
        self.end_headers()
        self.wfile.write(body)

    def do_OPTIONS(self):
        self.send_response(204)
        self.send_header('Access-Control-Allow-Origin', '*')
        self.send_header('Access-Control-Allow-Headers', '*')
        self.send_header('Content-Length', '0')
        self.end_headers()


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True


def main():
    cert, key = sys.argv[1:3]
    tls = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    tls.load_cert_chain(cert, key)
    tls.set_alpn_protocols(['http/1.1'])
    Handler.tls = tls
    server = Server(('127.0.0.1', 0), Handler)
    print('PORT %d' % server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == '__main__':
    main()
