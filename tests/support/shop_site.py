#!/usr/bin/env python3
"""A small stand-in for the shopping site, for tests and demonstrations.

Usage:
  shop_site.py --cert server.pem --key server.key [--port 0] [--http-port 0]
               [--sites-ini PATH] [--listen-443] [--refuse KEYS] [--verbose]

Certificates come from tests/support/make_test_ca.sh. The site listens on 127.0.0.1
(and ::1 when the machine has it) with HTTPS on --port and plain HTTP on --http-port
(0 = any free port). It prints the HTTPS port on the first line of stdout and the plain
HTTP port on the second, then serves until its standard input reaches end of file
(the test closes the pipe or ends) or it is terminated. Only the Python standard
library is used.

Host texts. One server stands for every host of the site; it tells them apart by the
Host header. With --sites-ini the site writes, before printing its ports, a sites.ini
([sites] section) that points the program at it (P = HTTPS port):
  taobao_item   127.0.0.1:P     tmall_item    localhost:P
  review_list   127.0.0.1:P     sign_in       localhost:P
  points_page, page_fragment, mall_bar, messaging, check_script   127.0.0.1:P
The sign-in and messaging hosts differ on purpose: the browser window tells their
"/member" pages apart by host. With --listen-443 the site also serves HTTPS on
127.0.0.1:443 and review_list becomes the bare "127.0.0.1", so that the slider-check
address "https://<review host>:443//feedRateList.htm?..." leads back to this site.

With --refuse KEYS (host keys joined by ",", or "all") those hosts in sites.ini point
at "127.0.0.1:R", a port the site keeps bound without listening, so that every
connection to them is refused. GET /__closed_port answers R, for tests that set the
program's hosts themselves.

Pictures are protocol-relative addresses on the plain HTTP port ("//127.0.0.1:Q/..."),
which the program reads as "http:" + address.

Fault modes, for the program's failure paths (set with /__mode like the others):
  item=changed     the product page in a layout the program does not know (GBK,
                   no <title> and none of the product markers)
  item=hang        the product page request is accepted and never answered; the
                   connection is held until the client hangs up
  item=status500   the product page answers 500 with the server's error page
  item=empty       the product page answers 200 with an empty body
  review=hang      the review list request is accepted and never answered, so the
                   review list never loads
  pictures=missing the product pages name pictures that answer 404
  review=pages     the review list of several pages, by currentPageNum (see
                   review_pages below): pages 1 to 3 hold reviews, page 4 and later
                   an empty comments list. While slider=due the first request for
                   page 2 answers the slider-check page (whose address names page 2);
                   /__slider/verify passes it (slider=passed) and page 2 then answers
                   its reviews. Setting review=pages with /__mode does not reset the
                   slider: send slider=due with it for a fresh check.
A refused connection is --refuse above. Held connections end after ten minutes at
the latest, or when the site stops.

Batch products. Item ids 880000000000 to 880000000099 (N = id - 880000000000, 0..99)
are products of their own, for batches; any other id serves the single sample
product as before. The global modes above come first: only while item=ok (product
page) and review=ok (review list) does an id answer as listed here.
  N = 41   refused: the product page redirects (302) to the refused port R
  N = 42   never answers: the product page request is held, as item=hang
  N = 43   HTTP 500, as item=status500
  N = 44   empty body, as item=empty
  N = 45   no markers: the changed layout, as item=changed
  N = 46   no such product: the missing-product page, as item=missing
  N = 47   pictures that answer 404, as pictures=missing (whatever that mode says)
  N = 48   sign-in: its review list answers the blocking response (as review=
           blocked) until someone signs in (POST /member/login.jhtml, which sets
           signed_in=yes)
  N = 49   slider: its review list answers the slider-check page (as review=slider)
           until the slider is passed (/__slider/verify, which sets slider=passed)
  any other N: a normal product (the Taobao or Tmall page by host, as above) with
           title  ADJECTIVES[N % 8] + NOUNS[N % 10] + " 批量样品" + two-digit N
                  (N = 13 and N = 20 instead: the titles in SPECIAL_TITLES, one with
                  / : * ? " | in it and one of 44 characters)
           shop   SHOPS[N % 4]
           price  Taobao "%d.%d0" % (9 + N * 3, N % 10) (N = 1: "12.10"); Tmall the
                  range from that price to 20 more ("12.10-32.10")
           (the lists are below, beside batch_product). Its review list is the normal one.
The two checks are modes of their own (signed_in=no|yes, slider=due|passed, defaults
no and due), so a test can put them back with /__mode.

Endpoints:
  GET /item.htm?id=N         product page. Host "localhost[:P]": the Tmall mobile
                             page (UTF-8, shop logo, price range 79.00-99.00);
                             any other host: the Taobao page (GBK, price 99.00).
                             With item=missing: the "no such product" page (GBK,
                             none of the product markers); other item modes:
                             see the fault modes above.
  GET /tmall/item.htm?id=N   the Tmall page whatever the host.
  GET /img/main.jpg          main picture, JPEG 400x400 (also /img/*.jpg*)
  GET /img/main.png          Tmall main picture, PNG 400x400 (also /img/*.png)
  GET /img/logo.png          shop logo, PNG 60x60
  GET /feedRateList.htm?auctionNumId=N&currentPageNum=1
                             review list, by the review mode:
                               ok      review data, GBK text
                                       '({"qnaDisabled":true,..."comments":[...]})'
                                       with five reviews (one is the site's
                                       placeholder for an empty review, one is 4
                                       bytes) and five photo addresses
                                       "url":"//127.0.0.1:Q/rate/K_400x400.jpg"
                               blocked the blocking response
                                       {"rgv587_flag":"sm","url":"https://<sign-in
                                       host>/member/login.jhtml?..."}
                               slider  the slider-check page, whose first secure
                                       address is "https://<review host>:443//
                                       feedRateList.htm?...&amp;..."
  GET //feedRateList.htm?... the slider itself (drag the knob to the right end),
                             which then opens /__slider/verify.
  GET /__slider/verify       passes the slider check (review mode slider -> ok) and
                             answers the check-passed page, which loads
                             "https://<check host>/sd/pointman/js/m.js".
  GET /member/login.jhtml    the sign-in page (its form posts to the sign-in host).
  POST /member/login.jhtml   signs in (review mode blocked -> ok) and redirects to
                             the points page on the points host.
  GET /wow/jifen/act/point-details
                             points page; its first secure address is, by the
                             after_sign_in mode: tmbase "https://<page-fragment
                             host>/tmbase/...", mallbar "https://<mall-bar host>/
                             getMallBar...", member "https://<messaging host>/member/...".
  GET /rate/K, /rate/K_400x400.jpg, /rate/K_40x40.jpg
                             review photo K, JPEG 400x400 (a colour of its own; the
                             bytes name K in a comment segment).
  GET|POST /__mode?review=ok|blocked|slider|hang|pages
                 &item=ok|missing|changed|hang|status500|empty
                 &after_sign_in=tmbase|mallbar|member&pictures=relative|https|missing
                 &signed_in=no|yes&slider=due|passed
                 &price=<digits[.dd]>|&title=original|renamed
                             sets any of the modes (defaults: ok, ok, tmbase,
                             relative, no, due; https puts full "https://127.0.0.1:P/img/..."
                             addresses into the product pages instead; the last two
                             only concern the batch products 48 and 49; price
                             and title change the sample Taobao product: its
                             price text (empty: its own 99.00) and its title
                             (renamed: RENAMED_TITLE)), for the library's tests;
                             answers the modes in force as "name=value" lines.
  GET /__closed_port         the refused port R, as decimal digits.
  GET /__requests            the requests so far, one "METHOD host path" line each;
                             /__requests?clear=1 also forgets them.
  GET /__most_open           the most requests of the program (paths not starting
                             with "/__") that were open at once, one path a line, a
                             held one counting until the client hangs up; ?clear=1
                             starts counting again from those open now.
  anything else              404 page.
"""

import argparse
import http.server
import os
import re
import select
import socket
import ssl
import struct
import sys
import threading
import time
import urllib.parse
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
PAGES = os.path.join(HERE, "shop_site")
HOST_KEYS = ("taobao_item", "tmall_item", "review_list", "sign_in", "points_page", "page_fragment",
             "mall_bar", "messaging", "check_script")
# How long a held connection is kept at most.
HOLD_LIMIT = 600
STOPPING = threading.Event()

# The batch products (see the docstring).
BATCH_FIRST = 880000000000
BATCH_LAST = 880000000099
BATCH_FAULTS = {41: "refused", 42: "hang", 43: "status500", 44: "empty", 45: "changed", 46: "missing",
                47: "pictures_missing", 48: "sign_in", 49: "slider"}
ADJECTIVES = ("夏季", "加厚", "便携", "简约", "大容量", "北欧风", "迷你", "防滑")
NOUNS = ("保温杯", "纯棉T恤", "收纳盒", "蓝牙耳机", "帆布包", "陶瓷碗", "护手霜", "台灯", "雨伞", "拖鞋")
SHOPS = ("棉语小铺", "暖居家居旗舰店", "简物生活馆", "小鹿数码专营店")
SPECIAL_TITLES = {
    13: '收纳盒/抽屉式:3层*大号?"加厚"款|包邮',
    20: "北欧风简约陶瓷碗家用米饭碗面碗汤碗大号加厚耐高温微波炉可用餐具套装组合送礼盒装十一件套装",
}
# The sample pages' own texts, which a batch product replaces with its own.
TAOBAO_TEXTS = ("夏季纯棉短袖T恤男 宽松圆领半袖打底衫", "棉语小铺", '<em class="tb-rmb-num">99.00</em>')
TMALL_TEXTS = ("304不锈钢保温杯 大容量便携水杯 男女学生杯子", "暖居家居旗舰店", "79.00-99.00")


def batch_number(item_id):
    """N for a batch product's id, else None."""
    if item_id.isdigit() and BATCH_FIRST <= int(item_id) <= BATCH_LAST:
        return int(item_id) - BATCH_FIRST
    return None


def batch_product(n):
    """The title, shop and Taobao price of normal batch product N."""
    title = SPECIAL_TITLES.get(n, "%s%s 批量样品%02d" % (ADJECTIVES[n % 8], NOUNS[n % 10], n))
    return title, SHOPS[n % 4], "%d.%d0" % (9 + n * 3, n % 10)


RENAMED_TITLE = "夏季纯棉短袖T恤男 新款改名"


def sample_taobao_changes(text, modes):
    """The sample Taobao page with the price and title modes applied."""
    if modes.get("price"):
        text = text.replace(TAOBAO_TEXTS[2], '<em class="tb-rmb-num">%s</em>' % modes["price"])
    if modes.get("title") == "renamed":
        text = text.replace(TAOBAO_TEXTS[0], RENAMED_TITLE)
    return text


def batch_page(text, tmall, n):
    """A sample product page turned into batch product N's."""
    title, shop, price = batch_product(n)
    if tmall:
        low = float(price)
        values = (title, shop, "%s-%.2f" % (price, low + 20))
        originals = TMALL_TEXTS
    else:
        values = (title, shop, '<em class="tb-rmb-num">%s</em>' % price)
        originals = TAOBAO_TEXTS
    for original, value in zip(originals, values):
        if original not in text:
            raise RuntimeError("sample page changed: %r is gone" % original)
        text = text.replace(original, value)
    return text


# ---------------------------------------------------------------------------------
# Pictures, made at start with the standard library only.

def png(width, height, pixel):
    """An RGB PNG; pixel(x, y) gives (r, g, b)."""
    rows = bytearray()
    for y in range(height):
        rows.append(0)
        for x in range(width):
            rows.extend(pixel(x, y))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(rows), 9))
            + chunk(b"IEND", b""))


def _huffman_codes(counts, symbols):
    codes = {}
    code = 0
    k = 0
    for length in range(1, 17):
        for _ in range(counts[length - 1]):
            codes[symbols[k]] = (code, length)
            code += 1
            k += 1
        code <<= 1
    return codes


# The standard DC tables; every block is flat, so the AC table holds only end-of-block.
_DC_LUMA = ([0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0], list(range(12)))
_DC_CHROMA = ([0, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0], list(range(12)))
_AC_EOB_ONLY = ([1] + [0] * 15, [0])


class _BitWriter:
    def __init__(self):
        self.out = bytearray()
        self.acc = 0
        self.bits = 0

    def write(self, value, length):
        for i in range(length - 1, -1, -1):
            self.acc = (self.acc << 1) | ((value >> i) & 1)
            self.bits += 1
            if self.bits == 8:
                self.out.append(self.acc)
                if self.acc == 0xFF:
                    self.out.append(0)
                self.acc = 0
                self.bits = 0

    def finish(self):
        while self.bits:
            self.write(1, 1)
        return bytes(self.out)


def jpeg(width, height, block_colour, comment=b""):
    """A baseline JPEG made of flat 8x8 blocks; block_colour(bx, by) gives (r, g, b).
    width and height are multiples of 8."""
    def segment(marker, data):
        return struct.pack(">BBH", 0xFF, marker, len(data) + 2) + data

    def table(cls_id, huffman):
        counts, symbols = huffman
        return bytes([cls_id]) + bytes(counts) + bytes(symbols)

    quant = bytes([8] + [1] * 63)  # DC step 8 turns a flat block into its level exactly
    out = bytearray(b"\xff\xd8")
    out += segment(0xE0, b"JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00")
    if comment:
        out += segment(0xFE, comment)
    out += segment(0xDB, b"\x00" + quant)
    out += segment(0xC0, struct.pack(">BHHB", 8, height, width, 3) + bytes([1, 0x11, 0, 2, 0x11, 0, 3, 0x11, 0]))
    out += segment(0xC4, table(0x00, _DC_LUMA) + table(0x01, _DC_CHROMA) + table(0x10, _AC_EOB_ONLY))
    out += segment(0xDA, bytes([3, 1, 0x00, 2, 0x10, 3, 0x10, 0, 63, 0]))

    dc_codes = [_huffman_codes(*_DC_LUMA), _huffman_codes(*_DC_CHROMA), _huffman_codes(*_DC_CHROMA)]
    eob = _huffman_codes(*_AC_EOB_ONLY)[0]
    writer = _BitWriter()
    previous = [0, 0, 0]
    for by in range(height // 8):
        for bx in range(width // 8):
            r, g, b = block_colour(bx, by)
            levels = (
                0.299 * r + 0.587 * g + 0.114 * b,
                -0.168736 * r - 0.331264 * g + 0.5 * b + 128,
                0.5 * r - 0.418688 * g - 0.081312 * b + 128,
            )
            for c, level in enumerate(levels):
                dc = max(0, min(255, int(round(level)))) - 128
                diff = dc - previous[c]
                previous[c] = dc
                size = abs(diff).bit_length()
                writer.write(*dc_codes[c][size])
                if size:
                    writer.write(diff if diff >= 0 else diff + (1 << size) - 1, size)
                writer.write(*eob)
    out += writer.finish()
    out += b"\xff\xd9"
    return bytes(out)


def make_pictures():
    def quadrants(bx, by):
        if by < 25:
            return (230, 80, 40) if bx < 25 else (250, 250, 250)
        return (40, 120, 220) if bx < 25 else (60, 60, 60)

    pictures = {
        "main.jpg": jpeg(400, 400, quadrants, b"Quorvix sample main picture"),
        "main.png": png(400, 400, lambda x, y: (20 + x // 2, 200 - y // 3, 120)),
        "logo.png": png(60, 60, lambda x, y: (255, 255, 255) if (x - 30) ** 2 + (y - 30) ** 2 < 400
                        else (200, 30, 30)),
    }
    return pictures


def review_photo(k):
    shade = (k * 47) % 200
    return jpeg(400, 400, lambda bx, by: (shade, 255 - shade, (bx * 5 + by * 3) % 256),
                b"Quorvix sample review photo %d" % k)


# ---------------------------------------------------------------------------------
# The review list of several pages (review=pages)
#
# Each entry: content, follow-up content (or None), photo numbers of the review, photo
# numbers of the follow-up. Photo numbers are distinct across pages (page P uses
# 100 * P + i), so a test can tell which page a photo came from. The review text
# "物流很快，客服态度好" is on pages 1 and 3 (for 去除重复评论); page 2 holds one text with
# a comma, a double quote and a line break (for the export's quoting); page 3's follow-up
# has a photo of its own; several reviews have no photo at all.
REVIEW_PAGES = {
    1: [("衣服收到了，版型很正，朋友都说好看", "穿了一周，洗过两次也没有起球", [101, 102], []),
        ("物流很快，客服态度好", None, [], []),
        ("颜色比图片稍微深一点，整体满意", None, [103], []),
        ("一般般吧，对得起这个价格", "后来发现袖口有线头", [], [])],
    2: [("尺码偏小，建议拍大一码", None, [201], []),
        ('面料不错, 就是有点"薄"\n夏天穿正好', "追加一句：第二次买了", [202, 203], []),
        ("还没穿，看着挺好", None, [], [])],
    3: [("物流很快，客服态度好", None, [], []),
        ("第三次回购了，一如既往的好", "家里人也很喜欢", [301], [302]),
        ("包装有点破损，衣服没事", None, [], [])],
}


def review_pages(item_id, page, photo_host):
    """The review data of one page of review=pages, as the site sends it (JSONP-like text)."""
    import json

    def photos(numbers):
        return [{"receiveId": 0, "thumbnail": "//%s/rate/%d_40x40.jpg" % (photo_host, k),
                 "url": "//%s/rate/%d_400x400.jpg" % (photo_host, k)} for k in numbers]

    comments = []
    for i, (content, follow_up, own, later) in enumerate(REVIEW_PAGES.get(page, [])):
        comment = {"auction": {"aucNumId": item_id, "title": "", "sku": "颜色分类:白色;尺码:L"},
                   "award": "", "content": content, "rateId": 1148270000 + page * 100 + i,
                   "date": "2024年06月%02d日 10:%02d" % (20 - page, i), "photos": photos(own),
                   "user": {"nick": "p***%d" % i, "vipLevel": 1, "rank": 0}}
        if follow_up is not None:
            # Its status and date come before a rateId of its own, so that the review list's
            # markers (every option off) skip the follow-up as they always have.
            comment["append"] = {"content": follow_up, "status": 0, "date": "2024年06月%02d日" % (25 - page),
                                 "rateId": 1148279000 + page * 100 + i, "dayAfterConfirm": 7,
                                 "photos": photos(later)}
        comments.append(comment)
    total = sum(len(v) for v in REVIEW_PAGES.values())
    data = {"qnaDisabled": True, "watershed": 100, "search": "true", "maxPage": len(REVIEW_PAGES),
            "currentPageNum": page, "total": total, "comments": comments}
    return "(" + json.dumps(data, ensure_ascii=False, separators=(",", ":")) + ")"


# ---------------------------------------------------------------------------------
# The site

class Site:
    def __init__(self, https_port, http_port, listen_443, closed_port=0, refused=()):
        self.lock = threading.Lock()
        self.modes = {"review": "ok", "item": "ok", "after_sign_in": "tmbase", "pictures": "relative",
                      "signed_in": "no", "slider": "due", "price": "", "title": "original"}
        self.requests = []
        self.open_requests = []  # program requests being answered (or held) now
        self.most_open = []      # the most of them at once since the last clear
        self.pictures = make_pictures()
        self.photos = {}
        here = "127.0.0.1:%d" % https_port
        other = "localhost:%d" % https_port
        self.hosts = {
            "taobao_item": here,
            "tmall_item": other,
            "review_list": "127.0.0.1" if listen_443 else here,
            "sign_in": other,
            "points_page": here,
            "page_fragment": here,
            "mall_bar": here,
            "messaging": here,
            "check_script": here,
        }
        self.closed_port = closed_port
        for key in refused:
            self.hosts[key] = "127.0.0.1:%d" % closed_port
        self.picture_prefix = "//127.0.0.1:%d" % http_port
        self.secure_picture_prefix = "https://127.0.0.1:%d" % https_port
        self.missing_picture_prefix = "//127.0.0.1:%d/gone" % http_port
        self.photo_host = "127.0.0.1:%d" % http_port

    def sites_ini(self):
        # The review photos are on the plain-HTTP port: the site's picture server.
        hosts = dict(self.hosts, pictures=self.photo_host)
        return "[sites]\n" + "".join("%s=%s\n" % item for item in hosts.items())

    def page(self, name, **values):
        with open(os.path.join(PAGES, name), encoding="utf-8") as f:
            text = f.read()
        defaults = {
            "pictures": self.picture_prefix,
            "photo_host": self.photo_host,
            "sign_in_host": self.hosts["sign_in"],
            "review_host": self.hosts["review_list"],
            "check_host": self.hosts["check_script"],
            "page": "1",
        }
        defaults.update(values)
        for key, value in defaults.items():
            text = text.replace("{{%s}}" % key, value)
        return text

    def photo(self, k):
        with self.lock:
            if k not in self.photos:
                self.photos[k] = review_photo(k)
            return self.photos[k]


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "Tengine"
    timeout = 30

    @property
    def site(self):
        return self.server.site

    def log_message(self, format, *args):
        if self.server.verbose:
            sys.stderr.write("shop_site: " + (format % args) + "\n")

    def send(self, status, body, content_type, headers=()):
        if isinstance(body, str):
            body = body.encode("utf-8")
        # Answered: no longer open, before the client can see the answer and go on.
        self.stop_counting()
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        for name, value in headers:
            self.send_header(name, value)
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)

    def html(self, text, charset="utf-8", status=200):
        self.send(status, text.encode(charset, "replace"), "text/html; charset=" + charset)

    def version_string(self):
        return self.server_version

    def hold(self):
        """Keeps the connection open without a byte of answer until the client hangs up
        or the site stops."""
        self.close_connection = True
        deadline = time.monotonic() + HOLD_LIMIT
        while time.monotonic() < deadline and not STOPPING.is_set():
            readable, _, _ = select.select([self.connection], [], [], 0.2)
            if readable:
                try:
                    if not self.connection.recv(4096):
                        return
                except (OSError, ssl.SSLError):
                    return

    def split_target(self):
        # The request line as sent: the handler folds a leading "//" into "/", and
        # urlsplit would read the slider's "//feedRateList.htm" as a host name.
        words = self.requestline.split()
        target = words[1] if len(words) >= 2 else self.path
        path, _, query = target.partition("?")
        return path, urllib.parse.parse_qs(query, keep_blank_values=True)

    def host_name(self):
        host = self.headers.get("Host", "")
        if host.startswith("["):
            return host[1:].partition("]")[0]
        return host.partition(":")[0]

    def record(self):
        with self.site.lock:
            self.site.requests.append("%s %s %s" % (self.command, self.headers.get("Host", ""), self.path))
            if not self.path.startswith("/__") and not getattr(self, "counted", False):
                self.counted = True
                self.site.open_requests.append(self.path)
                if len(self.site.open_requests) > len(self.site.most_open):
                    self.site.most_open = list(self.site.open_requests)

    def stop_counting(self):
        if getattr(self, "counted", False):
            self.counted = False
            with self.site.lock:
                self.site.open_requests.remove(self.path)

    def handle_one_request(self):
        self.counted = False
        try:
            super().handle_one_request()
        finally:
            self.stop_counting()

    def do_HEAD(self):
        self.do_GET()

    def do_GET(self):
        self.record()
        path, query = self.split_target()
        item_id = (query.get("id") or query.get("auctionNumId") or [""])[0]
        site = self.site
        with site.lock:
            modes = dict(site.modes)

        if path == "/__mode":
            return self.set_modes(query)
        if path == "/__closed_port":
            return self.send(200, "%d" % site.closed_port, "text/plain; charset=utf-8")
        if path == "/__most_open":
            with site.lock:
                most = site.most_open
                if query.get("clear"):
                    site.most_open = list(site.open_requests)
            return self.send(200, "".join("%s\n" % path for path in most), "text/plain; charset=utf-8")
        if path == "/__requests":
            with site.lock:
                listing = "".join(line + "\n" for line in site.requests)
                if query.get("clear"):
                    site.requests.clear()
            return self.send(200, listing, "text/plain; charset=utf-8")

        batch = batch_number(item_id)
        fault = BATCH_FAULTS.get(batch) if batch is not None else None

        if path in ("/item.htm", "/tmall/item.htm"):
            item = modes["item"]
            if item == "ok" and fault == "refused":
                target = "https://127.0.0.1:%d%s?id=%s" % (site.closed_port, path, item_id)
                return self.send(302, "", "text/html; charset=utf-8", [("Location", target)])
            if item == "ok" and fault in ("hang", "status500", "empty", "changed", "missing"):
                item = fault
            if item == "missing":
                return self.html(site.page("item_missing.html"), "gbk", 200)
            if item == "changed":
                return self.html(site.page("item_changed.html", item_id=item_id), "gbk", 200)
            if item == "hang":
                return self.hold()
            if item == "status500":
                return self.html("<!DOCTYPE html><html><head><title>500 Internal Server Error</title></head>"
                                 "<body><h1>500 Internal Server Error</h1><p>The server encountered an internal"
                                 " error.</p><hr><address>Tengine</address></body></html>", status=500)
            if item == "empty":
                return self.send(200, b"", "text/html; charset=gbk")
            pictures_mode = "missing" if fault == "pictures_missing" else modes["pictures"]
            pictures = {"https": site.secure_picture_prefix,
                        "missing": site.missing_picture_prefix}.get(pictures_mode, site.picture_prefix)
            tmall = path == "/tmall/item.htm" or self.host_name() == "localhost"
            text = site.page("tmall_item.html" if tmall else "taobao_item.html", item_id=item_id, pictures=pictures)
            if batch is not None:
                text = batch_page(text, tmall, batch)
            elif not tmall:
                text = sample_taobao_changes(text, modes)
            return self.html(text, "utf-8" if tmall else "gbk")

        if path.startswith("/img/"):
            name = path[len("/img/"):]
            if name.endswith(".png"):
                data = site.pictures["logo.png" if name.startswith("logo") else "main.png"]
                return self.send(200, data, "image/png", [("Cache-Control", "max-age=3600")])
            if ".jpg" in name:
                return self.send(200, site.pictures["main.jpg"], "image/jpeg", [("Cache-Control", "max-age=3600")])

        if path.startswith("/rate/"):
            stem = path[len("/rate/"):].partition("_")[0]
            if stem.isdigit():
                return self.send(200, site.photo(int(stem)), "image/jpeg")

        if path == "/feedRateList.htm":
            review = modes["review"]
            if review == "ok" and fault == "sign_in" and modes["signed_in"] != "yes":
                review = "blocked"
            if review == "ok" and fault == "slider" and modes["slider"] != "passed":
                review = "slider"
            if review == "hang":
                return self.hold()
            if review == "blocked":
                return self.send(200, site.page("blocked.json", item_id=item_id), "application/json;charset=UTF-8")
            if review == "slider":
                return self.html(site.page("slider_check.html", item_id=item_id))
            if review == "pages":
                page = (query.get("currentPageNum") or ["1"])[0]
                page = int(page) if page.isdigit() else 1
                if page == 2 and modes["slider"] != "passed":
                    return self.html(site.page("slider_check.html", item_id=item_id, page="2"))
                body = review_pages(item_id, page, site.photo_host).encode("gbk")
                return self.send(200, body, "text/plain; charset=GBK")
            body = site.page("review_list.txt", item_id=item_id).encode("gbk")
            return self.send(200, body, "text/plain; charset=GBK")

        if path.startswith("//feedRateList.htm"):
            return self.html(site.page("slider_captcha.html", item_id=item_id))
        if path == "/__slider/verify":
            with site.lock:
                if site.modes["review"] == "slider":
                    site.modes["review"] = "ok"
                site.modes["slider"] = "passed"
            return self.html(site.page("check_passed.html"))

        if path == "/member/login.jhtml":
            return self.html(site.page("sign_in.html"))
        if path == "/wow/jifen/act/point-details":
            return self.html(site.page("points.html", first_resource=self.first_resource(modes["after_sign_in"])))

        if path.startswith(("/tmbase/", "/getMallBar", "/member/", "/sd/")) or path.endswith((".js", ".css")):
            kind = "text/css" if path.endswith(".css") else "application/javascript"
            return self.send(200, "", kind + "; charset=utf-8")

        return self.html("<!DOCTYPE html><html><head><title>404 Not Found</title></head>"
                         "<body><h1>404 Not Found</h1><p>The requested URL was not found on this server.</p>"
                         "<hr><address>Tengine</address></body></html>", status=404)

    def do_POST(self):
        length = int(self.headers.get("Content-Length") or 0)
        if length:
            self.rfile.read(length)
        path, query = self.split_target()
        if path == "/__mode":
            self.record()
            return self.set_modes(query)
        if path == "/member/login.jhtml":
            self.record()
            with self.site.lock:
                if self.site.modes["review"] == "blocked":
                    self.site.modes["review"] = "ok"
                self.site.modes["signed_in"] = "yes"
            target = ("https://%s/wow/jifen/act/point-details?spm=875.7931836%%2FB.a2226mz.3.1be44265u6XOHe"
                      "&from=top&scm=1027.1.1.4" % self.site.hosts["points_page"])
            return self.send(302, "", "text/html; charset=utf-8", [("Location", target)])
        self.do_GET()

    def first_resource(self, mode):
        hosts = self.site.hosts
        if mode == "mallbar":
            return '<script src="https://%s/getMallBar?callback=__mallbar_cb&amp;v=3"></script>' % hosts["mall_bar"]
        if mode == "member":
            return '<script src="https://%s/member/webww/1.2.0/webww.js"></script>' % hosts["messaging"]
        return '<link rel="stylesheet" href="https://%s/tmbase/1.0.3/css/base.css">' % hosts["page_fragment"]

    def set_modes(self, query):
        allowed = {"review": ("ok", "blocked", "slider", "hang", "pages"),
                   "item": ("ok", "missing", "changed", "hang", "status500", "empty"),
                   "after_sign_in": ("tmbase", "mallbar", "member"), "pictures": ("relative", "https", "missing"),
                   "signed_in": ("no", "yes"), "slider": ("due", "passed"), "title": ("original", "renamed")}
        with self.site.lock:
            for name, values in query.items():
                if name in allowed and values and values[0] in allowed[name]:
                    self.site.modes[name] = values[0]
                # The sample Taobao product's price, changed between fetches ("" for its own).
                if name == "price" and values and re.fullmatch(r"(\d{1,6}(\.\d{1,2})?)?", values[0]):
                    self.site.modes[name] = values[0]
            listing = "".join("%s=%s\n" % item for item in sorted(self.site.modes.items()))
        self.send(200, listing, "text/plain; charset=utf-8")


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True
    block_on_close = False

    def __init__(self, address, family, site, context, verbose):
        self.address_family = family
        self.site = site
        self.context = context
        self.verbose = verbose
        super().__init__(address, Handler)

    def server_bind(self):
        if self.address_family == socket.AF_INET6:
            self.socket.setsockopt(socket.IPPROTO_IPV6, socket.IPV6_V6ONLY, 1)
        super().server_bind()

    def finish_request(self, request, client_address):
        # The handshake runs here, on the connection's own thread, so a client that
        # never finishes it cannot hold up the others.
        if self.context is not None:
            try:
                request.settimeout(30)
                request = self.context.wrap_socket(request, server_side=True)
            except (ssl.SSLError, OSError):
                return
        try:
            Handler(request, client_address, self)
        finally:
            if self.context is not None:
                try:
                    request.close()
                except OSError:
                    pass

    def handle_error(self, request, client_address):
        if self.verbose:
            super().handle_error(request, client_address)


def start_servers(port, context, site, verbose):
    """Listens on 127.0.0.1:port and, when possible, [::1] on the same port; returns
    the servers and the port."""
    servers = [Server(("127.0.0.1", port), socket.AF_INET, site, context, verbose)]
    port = servers[0].server_address[1]
    try:
        servers.append(Server(("::1", port), socket.AF_INET6, site, context, verbose))
    except OSError:
        pass
    return servers, port


def main():
    parser = argparse.ArgumentParser(description="Local stand-in for the shopping site.")
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--http-port", type=int, default=0)
    parser.add_argument("--sites-ini")
    parser.add_argument("--listen-443", action="store_true")
    parser.add_argument("--refuse", default="", help="host keys joined by ',', or 'all'")
    parser.add_argument("--verbose", action="store_true")
    args = parser.parse_args()
    refused = HOST_KEYS if args.refuse == "all" else tuple(k for k in args.refuse.split(",") if k)
    unknown = [k for k in refused if k not in HOST_KEYS]
    if unknown:
        parser.error("unknown host key: " + ", ".join(unknown))

    # Bound but never listening: the port stays ours, and connections to it are refused.
    closed = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    closed.bind(("127.0.0.1", 0))
    closed_port = closed.getsockname()[1]

    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(args.cert, args.key)

    # The site needs both ports before it can write its pages, so the servers start
    # without one and get it before they serve.
    https_servers, https_port = start_servers(args.port, context, None, args.verbose)
    http_servers, http_port = start_servers(args.http_port, None, None, args.verbose)
    extra = []
    if args.listen_443:
        extra, _ = start_servers(443, context, None, args.verbose)
    site = Site(https_port, http_port, args.listen_443, closed_port, refused)
    servers = https_servers + http_servers + extra
    for server in servers:
        server.site = site
        threading.Thread(target=server.serve_forever, kwargs={"poll_interval": 0.2}, daemon=True).start()

    if args.sites_ini:
        with open(args.sites_ini, "w", encoding="utf-8") as f:
            f.write(site.sites_ini())
    sys.stdout.write("%d\n%d\n" % (https_port, http_port))
    sys.stdout.flush()

    try:
        while sys.stdin.buffer.read(4096):
            pass
    except (OSError, KeyboardInterrupt):
        pass
    STOPPING.set()
    for server in servers:
        server.shutdown()
        server.server_close()


if __name__ == "__main__":
    main()
