"""Packages on web servers: what is asked for, and what becomes of servers that misbehave."""

import http.server
import os
import re
import shutil
import ssl
import subprocess
import tempfile
import threading
import unittest
from pathlib import Path

from cases import environment

TAG = '"one"'
FRONT = 65536


class Handler(http.server.BaseHTTPRequestHandler):
    """Serves /BEHAVIOUR/FILE; the functions below are the behaviours."""
    protocol_version = "HTTP/1.1"

    def do_GET(self):
        log = self.server.log
        log.append((self.path, self.headers))
        behaviour, _, name = self.path.removeprefix("/").partition("/")
        body = self.server.files.get(name, b"")
        self.close_connection = behaviour != "honest"
        try:
            BEHAVIOURS[behaviour](self, body)
        except (BrokenPipeError, ConnectionResetError):
            pass  # The reader has had enough.

    def handle_one_request(self):
        try:
            super().handle_one_request()
        except ConnectionResetError:
            self.close_connection = True

    def log_message(self, *arguments):
        pass

    def asked(self, body):
        """The first and the last place of the range, or of all of the body."""
        first, _, last = self.headers.get("Range", "bytes=0-").removeprefix("bytes=").partition("-")
        return int(first), min(int(last or len(body)), len(body) - 1)

    def answer(self, body, status=None, skip=(), **fields):
        """An honest answer, but for what is given: fields by name (None: not sent), body and status."""
        first, last = self.asked(body)
        if status is None and not body and "Range" in self.headers:
            status, fields = 416, {"Content_Range": "bytes */0", **fields}
        if status is None:
            status = 206 if "Range" in self.headers else 200
        part = body[first:last + 1] if status == 206 else body
        sent = {"Content-Length": len(part), "ETag": TAG}
        if status == 206:
            sent["Content-Range"] = f"bytes {first}-{last}/{len(body)}"
        sent.update({name.replace("_", "-"): value for name, value in fields.items()})
        self.send_response(status)
        for name, value in sent.items():
            if value is not None:
                self.send_header(name, value)
        self.end_headers()
        self.wfile.write(part)

    def redirect(self, place):
        self.answer(b"", 302, Location=place, Content_Length=0)


def chunked(handler, chunks, content_range=f"bytes 0-{FRONT - 1}/1000000"):
    """A body of unknown length."""
    handler.answer(b"", 206 if "Range" in handler.headers else 200, Content_Length=None, Transfer_Encoding="chunked",
                   Content_Range=content_range)
    for chunk in chunks:
        handler.wfile.write(b"%x\r\n%s\r\n" % (len(chunk), chunk))


def size_of(span):
    return span[1] - span[0] + 1


def endless(chunk):
    while True:
        yield chunk


def trickle(handler, body):
    handler.answer(body[:1000], 200, Content_Length=None, Connection="close")
    while True:
        handler.server.pause.wait(0.2)
        handler.wfile.write(b"x")


def trickle_fields(handler, _):
    handler.send_response(200)
    handler.flush_headers()
    while True:
        handler.server.pause.wait(0.2)
        handler.wfile.write(b"x")


def changing(field):
    """Another value of the field in the second answer."""
    def answer(handler, body):
        count = sum(path == handler.path for path, _ in handler.server.log)
        handler.answer(body, **({field: f'"{count}"'}))
    return answer


def later(answer):
    """Honest at the front; then so."""
    def answer_later(handler, body):
        if handler.asked(body)[0] == 0:
            handler.answer(body)
        else:
            answer(handler, body)
    return answer_later


def endless_range(handler, body):
    first, last = handler.asked(body)
    chunked(handler, endless(b"\0" * FRONT), f"bytes {first}-{last}/{len(body)}")


def together(handler, body):
    """Two requests are answered when both have come."""
    handler.server.both.wait(60)
    handler.answer(body)


def replaced(handler, body):
    """The file is another one from the second request on: the condition does not hold, so that all of it comes."""
    first = sum(path == handler.path for path, _ in handler.server.log) == 1
    handler.answer(body, **({} if first else {"status": 200, "ETag": '"two"'}))


BEHAVIOURS = {
    "honest": lambda handler, body: handler.answer(body),
    "gone": lambda handler, body: handler.send_error(404, "Not \x1b[31m here"),
    "no-range": lambda handler, body: handler.answer(body, 200),
    "other-range": lambda handler, body: handler.answer(body, Content_Range=f"bytes 1-{FRONT}/{len(body)}"),
    "longer-range": lambda handler, body: handler.answer(body, Content_Range=f"bytes 0-{FRONT}/{len(body)}"),
    "no-total": lambda handler, body: handler.answer(body, Content_Range=f"bytes 0-{FRONT - 1}/*"),
    "odd-range": lambda handler, body: handler.answer(body, Content_Range="bytes 0-18446744073709551615/2\x1b"),
    "no-content-range": lambda handler, body: handler.answer(body, Content_Range=None),
    "other-length": lambda handler, body: handler.answer(body, Content_Length=FRONT - 1),
    "short": lambda handler, body: handler.answer(body[:-1000], Content_Length=len(body), status=200),
    "short-range": lambda handler, body: handler.answer(body[:1000], 200, Content_Length=FRONT,
                                                        Content_Range=f"bytes 0-{FRONT - 1}/{len(body)}"),
    "unasked-range": lambda handler, body: handler.answer(body, 206),
    "encoded": lambda handler, body: handler.answer(body, Content_Encoding="gzip"),
    "endless": lambda handler, body: chunked(handler, endless(b"\0" * FRONT)),
    "endless-package": lambda handler, body: chunked(handler, [body] + [b"x" * FRONT] * 100),
    "endless-fields": lambda handler, body: handler.answer(body, X="x" * 60000, Y="x" * 60000, Z="x" * 60000,
                                                           U="x" * 60000, V="x" * 60000),
    "trickle": trickle,
    "trickle-fields": trickle_fields,
    "garbage": lambda handler, body: handler.wfile.write(b"!<arch>\n" * 100),
    "loop": lambda handler, body: handler.redirect("/loop/" + handler.path[-1]),
    "to-file": lambda handler, body: handler.redirect("file:///etc/passwd"),
    "to-control": lambda handler, body: handler.redirect("http://127.0.0.1:1/\x1b[2J"),
    "to-honest": lambda handler, body: handler.redirect("../honest/" + handler.path.split("/")[-1]),
    "elsewhere": lambda handler, body: handler.redirect(handler.server.elsewhere + "/honest/small"),
    "tag": changing("ETag"),
    "time": changing("Last-Modified"),
    "replaced": replaced,
    "endless-later": later(endless_range),
    "short-later": later(lambda handler, body: handler.answer(
        b"", 206, Content_Length=FRONT, Content_Range=f"bytes {len(body) - FRONT}-{len(body) - 1}/{len(body)}")),
    "together": later(together),
    "large-together": lambda handler, body: (together if size_of(handler.asked(body)) > 2 * FRONT else
                                             BEHAVIOURS["honest"])(handler, body),
}


class Server:
    def __init__(self, files, context=None, elsewhere=""):
        self.http = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.http.log, self.http.files, self.http.elsewhere = [], files, elsewhere
        self.http.pause = threading.Event()  # never set
        self.http.both = threading.Barrier(2)
        if context:
            self.http.socket = context.wrap_socket(self.http.socket, server_side=True)
        self.url = f"http{'s' if context else ''}://127.0.0.1:{self.http.server_port}"
        threading.Thread(target=self.http.serve_forever, daemon=True).start()

    def taken_log(self):
        log, self.http.log = self.http.log, []
        return log


def package(directory, name, **files):
    """The bytes of a package with these files (as many bytes of noise each) and a hard link to the first."""
    tree = Path(directory, name)
    tree.mkdir()
    for file, size in files.items():
        (tree / file).write_bytes(os.urandom(size))
    os.link(tree / next(iter(files)), tree / "zlink")
    run("build", tree, f"{tree}.bex", "--name", name, "--version", "1.0", "--arch", "all", "--maintainer",
        "Ann Lee <ann@example.org>", "--description", "says hello", check=True)
    return Path(f"{tree}.bex").read_bytes()


def run(*arguments, check=False, **variables):
    return subprocess.run([os.environ["BEX"], *arguments], capture_output=True, env={**environment(), **variables},
                          check=check, timeout=100)


class RemoteTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.directory = tempfile.mkdtemp(prefix="bex-remote-")
        # The control archive of "many" is larger than the first request.
        cls.files = {
            "small": package(cls.directory, "small", a=3000, b=40),
            "large": package(cls.directory, "large", a=3 << 20, b=40),
            "many": package(cls.directory, "many", **{f"f{number}": 8 for number in range(5000)}),
            # "m" is in the middle, in blocks that neither the front nor the end has.
            "wide": package(cls.directory, "wide", a=4 << 20, m=40, z=4 << 20),
            "empty": b"",
        }
        cls.other = Server(cls.files)
        cls.server = Server(cls.files, elsewhere=cls.other.url)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.directory)

    def setUp(self):
        self.server.taken_log()
        self.other.taken_log()

    def path(self, name):
        return f"{self.directory}/{name}.bex"

    def ranges(self):
        return [fields["Range"] for _, fields in self.server.taken_log()]

    def test_reads_as_from_disk_with_few_requests(self):
        front = "bytes=0-65535"
        size = len(self.files["large"])
        header = self.files["many"].index(b"data.tar.gz ")  # of the data member
        end = f"bytes={size - FRONT}-{size - 1}"
        cases = [  # verb and options, what follows the package, file, ranges asked for
            ("field", ("Version",), "large", [front]),
            ("field", (), "many", [front]),
            ("info", (), "large", [front]),
            ("info", (), "many", [front, f"bytes=65536-{header + 59}"]),
            ("list --control", (), "large", [front]),
            ("cat --control", ("md5sums",), "large", [front]),
            ("info --totals", (), "large", [None]),
            ("list --long", (), "large", [None]),
            ("list", (), "many", [None]),
            ("cat", ("a",), "large", [None]),
            ("cat", ("zlink",), "large", [None, None]),
            ("verify --strict", (), "large", [None]),
            ("list --index", (), "large", [front, end]),
            ("cat --index", ("b",), "large", [front, end]),  # its block is within the end
            ("cat --index", ("zlink",), "large", ...),
            ("field", ("Package",), "small", [front]),
        ]
        for verb, rest, name, ranges in cases:
            for behaviour in ("honest", "no-range") if ranges == [None] else ("honest",):
                with self.subTest(verb=verb, name=name, behaviour=behaviour):
                    url = f"{self.server.url}/{behaviour}/{name}"
                    local = run(*verb.split(), self.path(name), *rest)
                    remote = run(*verb.split(), url, *rest)
                    self.assertEqual((remote.returncode, remote.stderr), (local.returncode, b""))
                    # The size of the index stands at the end of a package, which info does not fetch.
                    expected = re.sub(rb"(?m)^index .*\n", b"", local.stdout)
                    self.assertEqual(remote.stdout, expected)
                    asked = self.ranges()
                    if ranges is ...:
                        self.assertLess(len(asked), 7)  # where blocks are depends on the compression
                    else:
                        self.assertEqual(asked, ranges)

    def spans(self):
        return sorted(tuple(map(int, asked.removeprefix("bytes=").split("-"))) for asked in self.ranges())

    def test_fetches_side_by_side_what_touches_in_one_piece(self):
        """A server that answers two requests only when both have come would wait for ever for one after the other."""
        size, header = len(self.files["many"]), self.files["many"].index(b"data.tar.gz ")
        done = run("list", "--index", f"{self.server.url}/together/many")
        self.assertEqual((done.stdout, done.stderr), (run("list", self.path("many")).stdout, b""))
        self.assertEqual(self.spans(), [(0, FRONT - 1), (header, header + 4095), (size - FRONT, size - 1)])

        size, target = len(self.files["wide"]), f"{self.directory}/wide-out"
        done = run("extract", "--index", f"{self.server.url}/large-together/wide", target, "*")
        self.assertEqual((done.returncode, done.stderr), (0, b""))
        self.assertEqual(subprocess.run(["diff", "-r", f"{self.directory}/wide", target], check=False).returncode, 0)
        spans = self.spans()
        self.assertEqual((len(spans), sum(map(size_of, spans))), (4, size))  # front, end, and between them two of 4 MiB
        for (_, last), (first, _) in zip(spans, spans[1:]):
            self.assertEqual(last + 1, first)
        for names, requests, most in (("m", 3, 2 << 20), ("mz", 5, 6 << 20)):
            with self.subTest(names=names):
                done = run("cat", "--index", f"{self.server.url}/honest/wide", *names)
                expected = b"".join(Path(self.directory, "wide", name).read_bytes() for name in names)
                self.assertEqual((done.stdout, done.stderr), (expected, b""))
                spans = self.spans()
                self.assertEqual(len(spans), requests)
                self.assertLess(sum(map(size_of, spans)), most + 3 * FRONT)

    def test_extracts_and_compares(self):
        target = f"{self.directory}/out"
        done = run("extract", f"{self.server.url}/honest/large", target)
        self.assertEqual((done.returncode, done.stderr), (0, b""))
        self.assertEqual(subprocess.run(["diff", "-r", f"{self.directory}/large", target], check=False).returncode, 0)
        self.assertEqual(self.ranges(), [None])
        url = f"{self.server.url}/honest/large"
        self.assertEqual(run("diff", url, self.path("large")).returncode, 0)
        self.assertEqual(run("diff", self.path("small"), url).returncode, 1)
        self.assertEqual(self.ranges(), [None, None])

    def test_names_what_a_server_does_wrong(self):
        """Each misbehaviour ends soon, with its own message and nothing on standard output."""
        ignored = "the server does not answer range requests: download the package, or read all of it"
        asked = f"asked for the bytes 0-{FRONT - 1}, the server answers"
        total = len(self.files["large"])
        hint = "--max-bytes N raises it"
        cases = [  # verb, behaviour and file, message, exit status
            ("field", "gone/large", "the server answers 404 Not \\x1b[31m here", 4),
            ("list", "gone/large", "the server answers 404 Not \\x1b[31m here", 4),
            ("field", "no-range/large", ignored, 4),
            ("field", "other-range/large", f"{asked} 1-{FRONT} of {total} in {FRONT} bytes", 4),
            ("field", "longer-range/large", f"{asked} 0-{FRONT} of {total} in {FRONT} bytes", 4),
            ("field", "no-total/large",
             f'the server\'s Content-Range "bytes 0-{FRONT - 1}/*" is not a range with a total', 4),
            ("field", "odd-range/large",
             "the server's Content-Range \"bytes 0-18446744073709551615/2\\x1b\" is not a range with a total", 4),
            ("field", "no-content-range/large", 'the server\'s Content-Range "" is not a range with a total', 4),
            ("field", "other-length/large", f"{asked} 0-{FRONT - 1} of {total} in {FRONT - 1} bytes", 4),
            ("list", "short/large", "transfer closed with 1000 bytes remaining to read", 4),
            ("field", "short-range/large", f"transfer closed with {FRONT - 1000} bytes remaining to read", 4),
            ("list", "unasked-range/large", "the server sends a range that was not asked for", 4),
            ("field", "encoded/large",
             'the server sends the package in the Content-Encoding "gzip", which was not asked for', 4),
            ("verify", "encoded/large",
             'the server sends the package in the Content-Encoding "gzip", which was not asked for', 4),
            ("field", "endless/large", f"the server sends more than the {FRONT} bytes of the range", 4),
            ("list", "endless/large", 'no package: does not begin with "!<arch>\\n"', 3),
            ("list", "endless-package/small", "bytes after the last member, from offset "
             f"{len(self.files['small'])}", 3),
            ("list --max-bytes 100000", "honest/large", "more than 100000 bytes would be received", 5, hint),
            ("info --max-requests 1", "honest/many", "more than 1 requests would be needed", 5,
             "--max-requests N raises it, if you trust the package"),
            ("list", "endless-fields/large", "Failed writing header", 4),
            ("list --timeout 1", "trickle/large", "the server sent N bytes in 1 seconds", 4),
            ("field --timeout 1", "trickle-fields/large", "the server sent N bytes in 1 seconds", 4),
            ("field", "garbage/large", "Received HTTP/0.9 when not allowed", 4),
            ("field", "loop/large", "more than 10 redirects", 4),
            ("list", "loop/large", "more than 10 redirects", 4),
            ("field", "to-file/large", 'redirected to "file:///etc/passwd": the URL\'s scheme is file; '
             "http and https are read", 4),
            ("field", "to-control/large", 'redirected to "http://127.0.0.1:1/\\x1b[2J": '
             "the URL has a control character", 4),
            ("info", "tag/many", "the file changed on the server between two requests", 4),
            ("info", "time/many", "the file changed on the server between two requests", 4),
            ("info", "replaced/many", "the file changed on the server between two requests", 4),
            ("cat", "tag/small zlink", "the file changed on the server between two requests", 4),
            ("list --index", "tag/large", "the file changed on the server between two requests", 4),
            ("list --index", "replaced/many", "the file changed on the server between two requests", 4),
            ("list --index", "endless-later/large", f"the server sends more than the {FRONT} bytes of the range", 4),
            ("list --index", "short-later/large", f"transfer closed with {FRONT} bytes remaining to read", 4),
            ("list --index --max-requests 1", "honest/large", "more than 1 requests would be needed", 5,
             "--max-requests N raises it, if you trust the package"),
            ("field", "honest/empty", 'no package: does not begin with "!<arch>\\n"', 3),
        ]
        for verb, place, message, status, *hints in cases:
            with self.subTest(verb=verb, place=place):
                self.server.taken_log()  # some answers depend on what was asked before
                place, *rest = place.split()
                url = f"{self.server.url}/{place}"
                done = run(*verb.split(), url, *rest)
                error = done.stderr.decode()
                error = re.sub(r"sent \d+ bytes in", "sent N bytes in", error)
                expected = "".join(f"bex: {line}\n" for line in [f"{url}: {message}"] + [f"hint: {h}" for h in hints])
                self.assertEqual((error, done.returncode), (expected, status))
                self.assertEqual(done.stdout if not rest else b"", b"")

    def test_names_what_is_wrong_with_a_request(self):
        closed = http.server.HTTPServer(("127.0.0.1", 0), Handler)
        port = closed.server_port
        closed.server_close()
        cases = [
            (("http://127.0.0.1/\n",), "http://127.0.0.1/\\n: the URL has a control character", 2),
            (("http://ann:secret@127.0.0.1:99999/x",), "http://127.0.0.1:99999/x: not a URL that can be asked for: "
             "Port number was not a decimal number between 0 and 65535", 2),
            (("http://127.0.0.1/", "--header", "secret"),
             "http://127.0.0.1/: a header does not begin with a name and a colon", 2),
            (("http://127.0.0.1/", "--header", "X-Key: a\r\nY: b"),
             "http://127.0.0.1/: the header X-Key has a control character", 2),
            ((f"http://ann:secret@127.0.0.1:{port}/x",), f"http://127.0.0.1:{port}/x: Failed to connect to 127.0.0.1 "
             f"port {port} after N ms: Couldn't connect to server", 4),
        ]
        for arguments, message, status in cases:
            with self.subTest(arguments=arguments):
                done = run("field", *arguments)
                error = re.sub(r"after \d+ ms", "after N ms", done.stderr.decode())
                self.assertEqual((error, done.returncode), (f"bex: {message}\n", status))

    def test_gives_credentials_to_the_first_server_alone(self):
        home = Path(self.directory, "home")
        home.mkdir()
        (home / ".netrc").write_text("default login ann password secret\n")
        basic, key = "Basic YW5uOnNlY3JldA==", "K"
        with_user = self.server.url.replace("//", "//ann:secret@")
        cases = [  # base of the URL, options, Authorization of the first server
            (with_user, (), basic),
            (self.server.url, ("--netrc",), basic),
            (self.server.url, ("--header", "Authorization: Bearer B"), "Bearer B"),
            (self.server.url, (), None),
        ]
        for base, more, authorization in cases:
            for behaviour, server in (("to-honest", self.server), ("elsewhere", self.other)):
                with self.subTest(base=base, more=more, behaviour=behaviour):
                    done = run("field", f"{base}/{behaviour}/small", "Version", "--header", f"X-Key: {key}", *more,
                               HOME=str(home))
                    self.assertEqual((done.stdout, done.stderr), (b"1.0\n", b""))
                    first = self.server.taken_log()
                    last = first[1:] or self.other.taken_log()
                    self.assertEqual((first[0][1]["X-Key"], first[0][1]["Authorization"]), (key, authorization))
                    kept = (key, authorization) if server is self.server else (None, None)
                    self.assertEqual([(fields["X-Key"], fields["Authorization"]) for _, fields in last], [kept])

    def test_trusts_known_certificates_alone_and_stays_with_https(self):
        pem = f"{self.directory}/certificate.pem"
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=127.0.0.1", "-addext",
                        "subjectAltName=IP:127.0.0.1", "-keyout", pem, "-out", f"{pem}.cert"],
                       check=True, capture_output=True)
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(f"{pem}.cert", pem)
        server = Server(self.files, context, self.other.url)
        done = run("field", f"{server.url}/honest/small", "Version")
        self.assertEqual((done.stdout, done.returncode), (b"", 4))
        self.assertEqual(done.stderr.decode(),
                         f"bex: {server.url}/honest/small: SSL certificate problem: self-signed certificate\n")
        done = run("field", f"{server.url}/honest/small", "Version", SSL_CERT_FILE=f"{pem}.cert")
        self.assertEqual((done.stdout, done.stderr), (b"1.0\n", b""))
        url = f"{server.url}/elsewhere/small"
        done = run("field", url, SSL_CERT_FILE=f"{pem}.cert")
        self.assertEqual(done.stderr.decode(), f'bex: {url}: redirected to "{self.other.url}/honest/small": '
                         "from https to http\n")
        self.assertEqual(self.other.taken_log(), [])


if __name__ == "__main__":
    unittest.main()
