// Framing and sending of an answer.
#include "response.h"

#include <strings.h>

#include <algorithm>
#include <deque>
#include <memory>

#include "error_page.h"
#include "field_syntax.h"
#include "http_status.h"
#include "mime_types.h"
#include "webserver/ma_request.h"
#include "webserver/mpr_log.h"

namespace webserver {
namespace {

constexpr size_t kFileChunk = 64 * 1024;
// The response settles these itself from what it sends, so setHeader refuses them; a handler's own
// value could contradict the real framing.
constexpr const char* kFramingHeaders[] = {"Content-Length", "Transfer-Encoding", "Connection"};

}  // namespace

void Response::insert(MaDataStream* stream) {
  // Streams go out in the order they were inserted, and one already present is not added twice.
  // The pointers are not owned.
  if (stream != nullptr && std::find(outputs_.begin(), outputs_.end(), stream) == outputs_.end()) {
    outputs_.push_back(stream);
  }
}

int Response::append(MaDataStream* stream, const char* data, int size) {
  // The document's content comes from the file, so bytes cannot be appended to it.
  if (stream == nullptr || stream == &p_.document || size < 0 || (size > 0 && data == nullptr))
    return -1;
  if (finished_ || broken_) return -1;
  const uchar* bytes = reinterpret_cast<const uchar*>(data);
  // A stream outside the output is the handler's to send (outputBuffer); only the
  // output is bounded by the response buffer, past which it starts to stream.
  if (std::find(outputs_.begin(), outputs_.end(), stream) == outputs_.end()) {
    return stream->buf.put(bytes, size) < 0 ? -1 : size;
  }
  for (int done = 0; done < size;) {
    // With a limit of 4096 and 4000 bytes held, appending 200 stores 96, flushes, then stores the
    // other 104.
    const int room = p_.maxBuffer - stream->buf.getLength();
    if (room <= 0) {
      // Flushing empties the output buffers, which makes the room the next round needs. The first
      // such flush also sends the head, so headers can no longer change afterwards.
      if (flush(false) < 0) return -1;
      continue;
    }
    const int n = std::min(room, size - done);
    if (stream->buf.put(bytes + done, n) < 0) return -1;
    done += n;
  }
  return size;
}

int Response::sendNow(MaDataStream* stream, int size) {
  if (stream == nullptr || stream == &p_.document || finished_ || broken_) return -1;
  size = std::clamp(size, 0, stream->buf.getLength());
  // Sending before any head switches the answer to raw: the handler's bytes go out as they are, no
  // head is added, and closing the connection marks the end.
  if (!headersSent_ && !raw_) {
    raw_ = true;
    framing_ = Framing::kClose;
    p_.requestFlags |= MA_REQ_NO_HEADERS;
  }
  // When the head is already out, the bytes get the same chunk framing as the rest, and are
  // dropped for a bodyless answer.
  const bool ok = size == 0 || sendPieces({Piece{stream->buf.getStart(), 0, size}}, nullptr, false);
  stream->buf.adjustStart(size);
  return ok ? size : -1;
}

int Response::flush(bool finished) {
  if (finished_) return broken_ ? -1 : 0;
  bool ok = !broken_;
  // The flag with no head sent means that the handler asked for none. startHeaders sets the same
  // flag, but only after headersSent_, so it does not lead here.
  if (ok && !headersSent_ && !raw_ && (p_.requestFlags & MA_REQ_NO_HEADERS)) {
    raw_ = true;
    framing_ = Framing::kClose;
  }
  if (ok) {
    if (!headersSent_ && !raw_) {
      ok = startHeaders(finished);
    } else {
      const std::vector<Piece> pieces = pendingPieces();
      ok = sendPieces(pieces, nullptr, false);
      // Has to follow the send, because the pieces point into the stream buffers that this
      // empties.
      consumeSent();
    }
  }
  if (finished) {
    // The empty chunk tells the client that the body is complete. It is left out after a failure,
    // so a cut answer does not look whole.
    if (ok && headersSent_ && framing_ == Framing::kChunked && !bodyless()) {
      static const char kLastChunk[] = "0\r\n\r\n";
      const iovec last{const_cast<char*>(kLastChunk), sizeof kLastChunk - 1};
      ok = writeParts(&last, 1);
    }
    // Set on failure too; later calls then send nothing and only report whether the answer broke.
    finished_ = true;
  }
  return ok ? 0 : -1;
}

// A document sent alone with 200 honours the client's single byte range.
int Response::applyRange(int code, std::vector<Piece>& pieces, ResponseHeadFields& fields) {
  const std::string* header = p_.head.field("Range");
  // A piece without data is the document. Any other output beside it would make the byte positions
  // of the range wrong for the body.
  if (code != 200 || pieces.size() != 1 || pieces[0].data != nullptr ||
      !(p_.requestFlags & MA_REQ_RANGED) || deRanged_ || header == nullptr) {
    return code;
  }
  const int64_t size = p_.file.info().size;
  ByteRange range;
  switch (ParseRange(*header, size, range)) {
    case RangeResult::kPartial:
      pieces[0] = Piece{nullptr, range.offset, range.length};
      // The header names the last byte, not the length: offset 0 and length 100 of 1000 bytes give
      // "bytes 0-99/1000".
      fields.contentRange = "bytes " + std::to_string(range.offset) + "-" +
                            std::to_string(range.offset + range.length - 1) + "/" +
                            std::to_string(size);
      return 206;
    case RangeResult::kUnsatisfiable:
      // No part of the file goes out, so the announced length becomes 0.
      pieces.clear();
      fields.contentRange = "bytes */" + std::to_string(size);
      return 416;
    case RangeResult::kWhole: break;
  }
  return code;
}

bool Response::startHeaders(bool finished) {
  std::vector<Piece> pieces = pendingPieces();
  const bool hasDocument =
      std::find(outputs_.begin(), outputs_.end(), &p_.document) != outputs_.end() &&
      p_.file.isOpen();
  ResponseHeadFields fields;
  // An interim code (1xx) never ends an answer: the client would take the next one for it.
  code_ = code_ >= 200 && code_ <= 599 ? code_ : 500;
  // Only a finished answer is known to hold nothing but the document; after an early flush more
  // output could follow. The code may change here, so framing is chosen afterwards.
  if (finished && hasDocument) code_ = applyRange(code_, pieces, fields);
  // A finished answer has a known length. One still growing is chunked for HTTP/1.1, while an
  // HTTP/1.0 client can only be shown the end by closing.
  framing_ = IsBodylessStatus(code_) ? Framing::kNone
             : finished              ? Framing::kLength
             : p_.head.version >= 11 ? Framing::kChunked
                                     : Framing::kClose;
  fields.version = p_.head.version;
  fields.code = code_;
  fields.framing = framing_;
  // Counted even for HEAD, whose answer announces the length although sendPieces drops the body.
  for (const Piece& piece : pieces) fields.contentLength += piece.length;
  // Decided once, as the head says: a body that cannot be skipped ends the connection.
  keepAliveSent_ = keepAliveIntended() && p_.channel.restOfBodySkippable();
  fields.keepAlive = keepAliveSent_;
  // A type set by the handler wins over the one derived from the file's path.
  fields.mimeType = !mimeType_.empty() ? mimeType_
                    : hasDocument      ? MimeTypeForPath(p_.file.path())
                                       : "text/html";
  if (hasDocument) {
    fields.etag = p_.file.etag();
    fields.lastModified = p_.file.info().mtime;
    fields.acceptRanges = true;
  }
  fields.dontCache = (p_.headerFlags & MA_HDR_DONT_CACHE) != 0;
  fields.extra = headers_;
  const std::string head = FormatResponseHead(fields);
  // Set before sending, since a failed write may already have put part of a head on the wire and a
  // second one must not follow.
  headersSent_ = true;
  p_.requestFlags |= MA_REQ_NO_HEADERS;
  // Only an answer of known length may hand its document to the channel as the end; other framings
  // read it through the file buffer.
  const bool ok = sendPieces(pieces, &head, finished && framing_ == Framing::kLength);
  consumeSent();
  return ok;
}

std::vector<Response::Piece> Response::pendingPieces() {
  std::vector<Piece> pieces;
  for (MaDataStream* stream : outputs_) {
    if (stream == &p_.document) {
      // The document goes out once, however many flushes follow, and is passed over while no file
      // is open.
      if (documentSent_ || !p_.file.isOpen()) continue;
      const int64_t size = p_.file.info().size;
      // A positive stream size caps how much of the file is sent, but never beyond its real size;
      // otherwise the whole file goes.
      const int64_t wanted =
          stream->getSize() > 0 ? std::min<int64_t>(stream->getSize(), size) : size;
      pieces.push_back(Piece{nullptr, 0, wanted});
    } else if (stream->buf.getLength() > 0) {
      pieces.push_back(Piece{stream->buf.getStart(), 0, stream->buf.getLength()});
    }
  }
  return pieces;
}

// Gathers the head and the pieces into as few writes as the file buffer allows. A
// document that ends the answer goes to the channel whole, which may finish
// sending it after the request.
bool Response::sendPieces(const std::vector<Piece>& pieces, const std::string* head, bool last) {
  std::vector<iovec> parts;
  // The parts point into these strings. A deque leaves its elements in place as it grows; a vector
  // could move them and leave the parts dangling.
  std::deque<std::string> chunkLines;
  static const char kCrLf[] = "\r\n";
  const bool chunked = !raw_ && framing_ == Framing::kChunked;
  const bool dropBody = !raw_ && bodyless();
  std::unique_ptr<char[]> fileBuffer;
  if (head != nullptr) parts.push_back({const_cast<char*>(head->data()), head->size()});
  auto addChunk = [&](char* data, size_t length) {
    // A chunk of length zero would end the body early.
    if (length == 0) return;
    if (chunked) {
      char line[24];
      // The size is in hexadecimal: 65536 bytes give "10000". Sixteen digits, the line end and the
      // terminator need 19 bytes, so the line fits.
      const int n = std::snprintf(line, sizeof line, "%zx\r\n", length);
      chunkLines.emplace_back(line, static_cast<size_t>(n));
      parts.push_back({chunkLines.back().data(), chunkLines.back().size()});
    }
    parts.push_back({data, length});
    if (chunked) parts.push_back({const_cast<char*>(kCrLf), 2});
  };
  for (const Piece& piece : pieces) {
    // The head is already among the parts and is still sent below.
    if (dropBody) break;
    if (piece.data != nullptr) {
      addChunk(const_cast<char*>(piece.data), static_cast<size_t>(piece.length));
      continue;
    }
    // Whatever was gathered so far, the head included, goes along with the file in one call.
    if (last && !chunked && &piece == &pieces.back()) return writeFileParts(parts, piece);
    if (!fileBuffer) fileBuffer.reset(new char[kFileChunk]);
    for (int64_t done = 0; done < piece.length;) {
      const size_t want = static_cast<size_t>(std::min<int64_t>(kFileChunk, piece.length - done));
      const long n = p_.file.readAt(fileBuffer.get(), want, piece.offset + done);
      if (n <= 0) {
        broken_ = true;  // the file shrank: the promised length can no longer be kept
        return false;
      }
      addChunk(fileBuffer.get(), static_cast<size_t>(n));
      // Written before the next read, because the parts point into the one file buffer that the
      // read overwrites.
      if (!writeParts(parts.data(), static_cast<int>(parts.size()))) return false;
      parts.clear();
      chunkLines.clear();
      done += n;
    }
  }
  return parts.empty() || writeParts(parts.data(), static_cast<int>(parts.size()));
}

bool Response::writeFileParts(const std::vector<iovec>& parts, const Piece& piece) {
  if (broken_) return false;
  int64_t bytes = piece.length;
  for (const iovec& part : parts) bytes += static_cast<int64_t>(part.iov_len);
  if (!p_.channel.writeFile(parts.data(), static_cast<int>(parts.size()), p_.file.descriptor(),
                            piece.offset, piece.length)) {
    broken_ = true;
    return false;
  }
  // Counts bytes the channel has accepted; it may still be sending them after the request.
  bytesWritten_ += bytes;
  return true;
}

bool Response::writeParts(const iovec* parts, int count) {
  if (broken_) return false;
  size_t bytes = 0;
  for (int i = 0; i < count; ++i) bytes += parts[i].iov_len;
  if (!p_.channel.write(parts, count)) {
    // A failure is final: later sends return false at once, and reusable() turns false.
    broken_ = true;
    return false;
  }
  bytesWritten_ += static_cast<int64_t>(bytes);
  return true;
}

void Response::consumeSent() {
  for (MaDataStream* stream : outputs_) {
    if (stream == &p_.document)
      documentSent_ = documentSent_ || p_.file.isOpen();
    else
      stream->buf.flush();
  }
}

bool Response::bodyless() const {
  return (p_.head.methodFlags & MA_METHOD_HEAD) != 0 || framing_ == Framing::kNone;
}

bool Response::keepAliveIntended() const {
  // Reads framing_, so startHeaders must choose the framing before it asks.
  return p_.mayKeepAlive && p_.head.keepAlive && !closeAfter_ && !raw_ &&
         framing_ != Framing::kClose;
}

bool Response::reusable() const {
  // Needs the promise made in the head, and also that no later error() withdrew it through
  // closeAfter_.
  return finished_ && !broken_ && headersSent_ && keepAliveSent_ && !closeAfter_;
}

int Response::setHeader(std::string_view text, bool allowMultiple) {
  // A line break in the text would let one header become several, so such text is refused whole.
  if (headersSent_ || raw_ || finished_ || HasLineBreakOrNul(text)) return -1;
  const size_t colon = text.find(':');
  if (colon == std::string_view::npos || colon == 0) return -1;
  const std::string name(text.substr(0, colon));
  if (!std::all_of(name.begin(), name.end(), IsTokenChar)) return -1;
  for (const char* framing : kFramingHeaders) {
    if (strcasecmp(framing, name.c_str()) == 0) return -1;
  }
  const std::string value(TrimBlanks(text.substr(colon + 1)));
  // Kept apart from the other headers so that the head carries a single type, which here replaces
  // any earlier one.
  if (strcasecmp(name.c_str(), "Content-Type") == 0) {
    mimeType_ = value;
    return 0;
  }
  if (!allowMultiple) {
    headers_.erase(std::remove_if(headers_.begin(), headers_.end(),
                                  [&name](const auto& header) {
                                    return strcasecmp(header.first.c_str(), name.c_str()) == 0;
                                  }),
                   headers_.end());
  }
  headers_.emplace_back(name, value);
  return 0;
}

void Response::setMimeType(const char* mimeType) {
  if (mimeType != nullptr && !HasLineBreakOrNul(mimeType)) mimeType_ = mimeType;
}

void Response::error(int code, const std::string& message) {
  if (headersSent_ || raw_ || finished_) {
    mprLog(2, "hjwebserver: answer %d after the headers were sent; closing the connection\n", code);
    // The client already has part of another answer, so the error can only be shown by ending the
    // connection.
    closeAfter_ = true;
    return;
  }
  code_ = code;
  mimeType_ = "text/html";
  // Drops the document and any other output gathered so far, leaving the error page alone. Headers
  // already set are kept, which redirect() relies on.
  outputs_.clear();
  p_.dynamic.buf.flush();
  insert(&p_.dynamic);
  p_.dynamic.buf.put(ErrorPage(code, message).c_str());
}

void Response::redirect(int code, const char* url) {
  if (headersSent_ || raw_ || finished_) {
    mprLog(2, "hjwebserver: redirect after the headers were sent; ignored\n");
    return;
  }
  if (url == nullptr || HasLineBreakOrNul(url)) {
    error(500, "Refused redirect");
    return;
  }
  // Comes before error(), which keeps this header and writes the page that goes with it.
  setHeader(std::string("Location: ") + url, false);
  // A code outside the 3xx range, such as 200, is sent as 302.
  error(code >= 300 && code <= 399 ? code : 302,
        std::string("The document has moved to ") + url + ".");
}

}  // namespace webserver
