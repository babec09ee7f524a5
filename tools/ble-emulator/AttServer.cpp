/*
 * Answers a client's attribute protocol packets from the attribute table, and passes reads, writes
 * and subscriptions of simulated characteristics on to the peripheral. received() sorts the
 * packets; a request is either answered at once or recorded in pending_ until writeAnswered(),
 * subscriptionAnswered() or valueReported() brings the peripheral's reply. Only one request is
 * open at a time: later ones wait in waiting_, and done() must follow each delayed answer to
 * release them. Long writes collect in prepared_ and are joined in executing_ before the
 * peripheral sees them. Lists and read values are cut to fit mtu_.
 */
#include "tools/ble-emulator/AttServer.h"

#include <algorithm>

#include "tools/ble-emulator/AirUuid.h"
#include "tools/ble-emulator/AttProtocol.h"
#include "tools/ble-emulator/LittleEndian.h"

namespace bleemu {

namespace {

using platform::ByteData;
using platform::CBCharacteristicWriteType;

constexpr std::uint16_t kPrimaryService = 0x2800;
constexpr std::uint16_t kSecondaryService = 0x2801;
constexpr std::uint16_t kNotifyBit = 0x0001;
constexpr std::uint16_t kIndicateBit = 0x0002;
// ATT 3.4.6.1: the prepare queue is the server's to size.
constexpr std::size_t kPrepareQueueLimit = 64;
// ATT 3.4.4.2: a Read By Type entry holds at most 253 value bytes.
constexpr std::size_t kMaxTypeEntryValue = 253;

bool isRequest(std::uint8_t opcode) {
  // Responses, notifications, indications and confirmations are odd or from the server's side.
  switch (opcode) {
    case att::op::errorResponse:
    case att::op::exchangeMtuResponse:
    case att::op::findInformationResponse:
    case att::op::findByTypeValueResponse:
    case att::op::readByTypeResponse:
    case att::op::readResponse:
    case att::op::readBlobResponse:
    case att::op::readByGroupTypeResponse:
    case att::op::writeResponse:
    case att::op::prepareWriteResponse:
    case att::op::executeWriteResponse:
    case att::op::handleValueNotification:
    case att::op::handleValueIndication:
    case att::op::handleValueConfirmation:
      return false;
    default:
      // An unknown opcode without the command flag counts as a request, so that request() can
      // refuse it and the client is not left waiting for an answer.
      return (opcode & att::op::commandFlag) == 0;
  }
}

// Takes at most count bytes from offset, clamped to the value: of 50 bytes, offset 44 and count 22
// give the last 6, and an offset past the end gives nothing.
ByteData head(const ByteData& value, std::size_t offset, std::size_t count) {
  const auto from = std::min(offset, value.size());
  const auto to = std::min(value.size(), from + count);
  return ByteData(value.begin() + static_cast<std::ptrdiff_t>(from),
                  value.begin() + static_cast<std::ptrdiff_t>(to));
}

}  // namespace

AttServer::AttServer(AttDatabase database, Peripheral& peripheral, Send send)
    : database_(std::move(database)), peripheral_(peripheral), send_(std::move(send)) {}

void AttServer::received(const ByteData& pdu) {
  if (pdu.empty()) {
    return;
  }
  const std::uint8_t opcode = pdu[0];
  if (opcode == att::op::handleValueIndication) {
    respond({att::op::handleValueConfirmation});  // the central's own server indicates
    return;
  }
  if (!isRequest(opcode)) {
    if ((opcode & att::op::commandFlag) != 0) {
      command(pdu);
    }
    return;
  }
  if (pending_) {
    // Kept in order until done() runs, because pending_ has room for one request.
    waiting_.push_back(pdu);
    return;
  }
  request(pdu);
}

// Expects no pending request. A handler either sends its answer before it returns or sets pending_
// and leaves the answer to the peripheral's reply.
void AttServer::request(const ByteData& pdu) {
  switch (pdu[0]) {
    case att::op::exchangeMtuRequest:
      exchangeMtu(pdu);
      break;
    case att::op::findInformationRequest:
      findInformation(pdu);
      break;
    case att::op::findByTypeValueRequest:
      findByTypeValue(pdu);
      break;
    case att::op::readByTypeRequest:
      readByType(pdu);
      break;
    case att::op::readRequest:
      read(pdu, false);
      break;
    case att::op::readBlobRequest:
      read(pdu, true);
      break;
    case att::op::readByGroupTypeRequest:
      readByGroupType(pdu);
      break;
    case att::op::writeRequest:
      write(pdu);
      break;
    case att::op::prepareWriteRequest:
      prepareWrite(pdu);
      break;
    case att::op::executeWriteRequest:
      executeWrite(pdu);
      break;
    default:
      // Read Multiple among them: no client here needs it.
      error(pdu[0], 0, att::error::requestNotSupported);
      break;
  }
}

void AttServer::command(const ByteData& pdu) {
  PacketReader in(pdu, 1);
  const auto handle = in.u16();
  Attribute* a = handle ? database_.find(*handle) : nullptr;
  if (pdu[0] != att::op::writeCommand || a == nullptr) {
    return;  // signed writes need keys this link never has; the rest is dropped unanswered
  }
  const ByteData value = in.rest();
  if (a->kind == Attribute::Kind::value &&
      (a->properties & platform::CBCharacteristicPropertyWriteWithoutResponse) != 0) {
    peripheral_.write(a->simHandle, value, CBCharacteristicWriteType::withoutResponse);
  } else if (a->kind == Attribute::Kind::clientConfiguration && value.size() == 2) {
    // Stored at once, because a command has no answer that could wait for the peripheral's
    // verdict.
    a->value = value;
    peripheral_.subscribe(a->simHandle, (value[0] | value[1]) != 0);
  }
}

void AttServer::done() {
  // Cleared first, as the loop runs only while nothing is pending: requests answered from the
  // table are worked off in one go, and the first that has to wait for the peripheral stops it.
  pending_.reset();
  while (!pending_ && !waiting_.empty()) {
    // Moved out before the pop, since request() still uses the bytes and may itself reach done()
    // and change the queue.
    const ByteData next = std::move(waiting_.front());
    waiting_.pop_front();
    request(next);
  }
}

// A read of the unknown handle 0x002A is answered with 01 0A 2A 00 01: error response, failed
// opcode, handle low byte first, code.
void AttServer::error(std::uint8_t opcode, std::uint16_t handle, std::uint8_t code) {
  respond(PacketWriter().u8(att::op::errorResponse).u8(opcode).u16(handle).u8(code).data());
}

void AttServer::respond(const ByteData& pdu) {
  send_(pdu);
}

// Sends the error itself, so a caller only has to return when it gets nothing. whole tells whether
// the rest of the packet had the right form; a malformed packet is reported with handle 0, a bad
// range such as 5 to 3 with its start, 5.
std::optional<AttServer::Range> AttServer::requestedRange(const ByteData& pdu,
                                                          std::optional<std::uint16_t> start,
                                                          std::optional<std::uint16_t> end,
                                                          bool whole) {
  if (!start || !end || !whole) {
    error(pdu[0], 0, att::error::invalidPdu);
    return std::nullopt;
  }
  if (*start == 0 || *start > *end) {
    error(pdu[0], *start, att::error::invalidHandle);
    return std::nullopt;
  }
  return Range{*start, *end};
}

void AttServer::respondWithList(const ByteData& pdu, const Range& range, const ByteData& response,
                                bool found) {
  if (found) {
    respond(response);
  } else {
    // Clients repeat a discovery request from the last handle they got until this error tells them
    // to stop.
    error(pdu[0], range.start, att::error::attributeNotFound);
  }
}

void AttServer::exchangeMtu(const ByteData& pdu) {
  PacketReader in(pdu, 1);
  const auto client = in.u16();
  if (!client || in.left() != 0) {
    error(pdu[0], 0, att::error::invalidPdu);
    return;
  }
  const std::uint16_t server = peripheral_.mtu();
  // Client 517 and server 185 agree on 185; a client that offers 10 still gets 23, the smallest
  // MTU allowed.
  mtu_ = std::max(att::kDefaultMtu, std::min(*client, server));
  respond(PacketWriter().u8(att::op::exchangeMtuResponse).u16(server).data());
}

void AttServer::findInformation(const ByteData& pdu) {
  PacketReader in(pdu, 1);
  const auto start = in.u16();
  const auto end = in.u16();
  const auto range = requestedRange(pdu, start, end, in.left() == 0);
  if (!range) {
    return;
  }
  PacketWriter out;
  std::uint8_t format = 0;
  for (const Attribute& a : database_.attributes()) {
    if (!range->holds(a.handle)) {
      continue;
    }
    // Format 1 has 16-bit UUIDs in 4-byte entries, format 2 has 128-bit ones in 18-byte entries.
    // With an MTU of 23 that is five entries (2 + 5 * 4 = 22) or one (2 + 18 = 20).
    const std::uint8_t form = uuid16Of(a.type) ? 1 : 2;
    const ByteData uuid = attFormOf(a.type);
    if (format == 0) {
      format = form;
      out.u8(att::op::findInformationResponse).u8(format);
    }
    if (form != format || out.size() + 2 + uuid.size() > mtu_) {
      // Stops instead of skipping: the client goes on after the last handle it received and would
      // miss whatever was left out before it.
      break;
    }
    out.u16(a.handle).bytes(uuid);
  }
  respondWithList(pdu, *range, out.data(), format != 0);
}

void AttServer::findByTypeValue(const ByteData& pdu) {
  PacketReader in(pdu, 1);
  const auto start = in.u16();
  const auto end = in.u16();
  const auto type = in.u16();
  const auto range = requestedRange(pdu, start, end, type.has_value());
  if (!range) {
    return;
  }
  const ByteData value = in.rest();
  PacketWriter out;
  out.u8(att::op::findByTypeValueResponse);
  for (const Attribute& a : database_.attributes()) {
    // Simulated values are passed over, because their bytes are with the peripheral and a.value is
    // empty.
    if (!range->holds(a.handle) || a.type != uuidOf16(*type) || a.value != value ||
        a.kind == Attribute::Kind::value) {
      continue;
    }
    if (out.size() + 4 > mtu_) {
      break;
    }
    out.u16(a.handle).u16(a.kind == Attribute::Kind::service ? a.groupEnd : a.handle);
  }
  respondWithList(pdu, *range, out.data(), out.size() > 1);
}

void AttServer::readByType(const ByteData& pdu) {
  PacketReader in(pdu, 1);
  const auto start = in.u16();
  const auto end = in.u16();
  const auto type = uuidOfAttForm(in.rest());
  const auto range = requestedRange(pdu, start, end, type.has_value());
  if (!range) {
    return;
  }
  PacketWriter out;
  std::size_t length = 0;
  for (const Attribute& a : database_.attributes()) {
    if (!range->holds(a.handle) || a.type != *type) {
      continue;
    }
    if (a.kind == Attribute::Kind::value) {
      if (length == 0) {  // the peripheral's value: read it, and answer with it alone
        pending_ = Pending{pdu[0], a.handle, 0, 0};
        peripheral_.read(a.simHandle);
        return;
      }
      // Entries from the table are already collected, so they go out now; a client that goes on
      // after them reaches this value with its next request.
      break;
    }
    const ByteData value = head(a.value, 0, std::min<std::size_t>(mtu_ - 4, kMaxTypeEntryValue));
    if (length == 0) {
      length = value.size() + 2;
      out.u8(att::op::readByTypeResponse).u8(static_cast<std::uint8_t>(length));
    }
    // One length byte serves every entry. Declarations with 16-bit UUIDs make 5 + 2 = 7 bytes,
    // three to an MTU of 23 (2 + 3 * 7); one with a 128-bit UUID makes 21 and has to wait for the
    // next request.
    if (value.size() + 2 != length || out.size() + length > mtu_) {
      break;
    }
    out.u16(a.handle).bytes(value);
  }
  respondWithList(pdu, *range, out.data(), length != 0);
}

void AttServer::read(const ByteData& pdu, bool blob) {
  PacketReader in(pdu, 1);
  const auto handle = in.u16();
  // A plain read is a blob read from offset 0, so both share the rest of the way.
  const auto offset = blob ? in.u16() : std::optional<std::uint16_t>(0);
  if (!handle || !offset || in.left() != 0) {
    error(pdu[0], 0, att::error::invalidPdu);
    return;
  }
  const Attribute* a = database_.find(*handle);
  if (a == nullptr) {
    error(pdu[0], *handle, att::error::invalidHandle);
    return;
  }
  const Pending pending{pdu[0], *handle, *offset, 0};
  if (a->kind == Attribute::Kind::value) {
    // The peripheral decides what may be read, and answers with the value.
    pending_ = pending;
    // pending_ has to be set before this call: a reply that arrives while it runs would otherwise
    // match no request.
    peripheral_.read(a->simHandle);
    return;
  }
  answerRead(pending, a->value);
}

void AttServer::answerRead(const Pending& pending, const ByteData& value) {
  if (pending.opcode == att::op::readByTypeRequest) {
    const ByteData part = head(value, 0, std::min<std::size_t>(mtu_ - 4, kMaxTypeEntryValue));
    respond(PacketWriter()
                .u8(att::op::readByTypeResponse)
                .u8(static_cast<std::uint8_t>(part.size() + 2))
                .u16(pending.handle)
                .bytes(part)
                .data());
    return;
  }
  // An offset equal to the size is valid and gives an empty answer. With an MTU of 23 a 44-byte
  // value is read at 0, 22 and 44, and the empty last part ends it.
  if (pending.offset > value.size()) {
    error(pending.opcode, pending.handle, att::error::invalidOffset);
    return;
  }
  const std::uint8_t opcode = pending.opcode == att::op::readBlobRequest ? att::op::readBlobResponse
                                                                         : att::op::readResponse;
  respond(PacketWriter().u8(opcode).bytes(head(value, pending.offset, mtu_ - 1u)).data());
}

void AttServer::readByGroupType(const ByteData& pdu) {
  PacketReader in(pdu, 1);
  const auto start = in.u16();
  const auto end = in.u16();
  const auto type = uuidOfAttForm(in.rest());
  const auto range = requestedRange(pdu, start, end, type.has_value());
  if (!range) {
    return;
  }
  // Only services form groups here. The table holds no secondary service, so asking for one ends
  // in attributeNotFound.
  if (*type != uuidOf16(kPrimaryService) && *type != uuidOf16(kSecondaryService)) {
    error(pdu[0], range->start, att::error::unsupportedGroupType);
    return;
  }
  PacketWriter out;
  std::size_t length = 0;
  for (const Attribute& a : database_.attributes()) {
    if (!range->holds(a.handle) || a.type != *type) {
      continue;
    }
    if (length == 0) {
      // Two handles and the UUID: 2 + 4 = 6 bytes for a 16-bit service, 16 + 4 = 20 for a 128-bit
      // one. Services of different widths therefore need separate answers.
      length = a.value.size() + 4;
      out.u8(att::op::readByGroupTypeResponse).u8(static_cast<std::uint8_t>(length));
    }
    if (a.value.size() + 4 != length || out.size() + length > mtu_) {
      break;
    }
    out.u16(a.handle).u16(a.groupEnd).bytes(a.value);
  }
  respondWithList(pdu, *range, out.data(), length != 0);
}

void AttServer::write(const ByteData& pdu) {
  PacketReader in(pdu, 1);
  const auto handle = in.u16();
  if (!handle) {
    error(pdu[0], 0, att::error::invalidPdu);
    return;
  }
  const ByteData value = in.rest();
  const Attribute* a = database_.find(*handle);
  if (a == nullptr) {
    error(pdu[0], *handle, att::error::invalidHandle);
    return;
  }
  if (a->kind == Attribute::Kind::clientConfiguration) {
    if (value.size() != 2) {
      error(pdu[0], *handle, att::error::invalidAttributeValueLength);
      return;
    }
    const auto bits = static_cast<std::uint16_t>(value[0] | value[1] << 8);
    // The bits travel with the request and reach the table only when the peripheral accepts, so a
    // refused subscription leaves the old setting.
    pending_ = Pending{pdu[0], *handle, 0, bits};
    peripheral_.subscribe(a->simHandle, bits != 0);
    return;
  }
  if (a->kind != Attribute::Kind::value) {
    error(pdu[0], *handle, att::error::writeNotPermitted);
    return;
  }
  if (value.size() > att::kMaxValueLength) {
    error(pdu[0], *handle, att::error::invalidAttributeValueLength);
    return;
  }
  pending_ = Pending{pdu[0], *handle, 0, 0};
  peripheral_.write(a->simHandle, value, CBCharacteristicWriteType::withResponse);
}

void AttServer::prepareWrite(const ByteData& pdu) {
  PacketReader in(pdu, 1);
  const auto handle = in.u16();
  const auto offset = in.u16();
  if (!handle || !offset) {
    error(pdu[0], 0, att::error::invalidPdu);
    return;
  }
  const Attribute* a = database_.find(*handle);
  if (a == nullptr) {
    error(pdu[0], *handle, att::error::invalidHandle);
    return;
  }
  // Checked now, because the peripheral hears nothing of the write until the queue is executed.
  if (a->kind != Attribute::Kind::value ||
      (a->properties & platform::CBCharacteristicPropertyWrite) == 0) {
    error(pdu[0], *handle, att::error::writeNotPermitted);
    return;
  }
  // With an MTU of 23 a part holds 23 - 5 = 18 bytes, so a full 512-byte value takes 29 parts and
  // fits.
  if (prepared_.size() >= kPrepareQueueLimit) {
    error(pdu[0], *handle, att::error::prepareQueueFull);
    return;
  }
  ByteData part = in.rest();
  // ATT 3.4.6.2: the response echoes the request.
  respond(PacketWriter()
              .u8(att::op::prepareWriteResponse)
              .u16(*handle)
              .u16(*offset)
              .bytes(part)
              .data());
  prepared_.push_back({*handle, *offset, std::move(part)});
}

void AttServer::executeWrite(const ByteData& pdu) {
  if (pdu.size() != 2 || pdu[1] > 1) {
    error(pdu[0], 0, att::error::invalidPdu);
    return;
  }
  // The queue is taken out first, so it is empty afterwards whether the write is cancelled,
  // refused or carried out.
  std::vector<PreparedWrite> queue = std::move(prepared_);
  prepared_.clear();
  if (pdu[1] == 0) {
    respond({att::op::executeWriteResponse});  // cancelled
    return;
  }
  // ATT 3.4.6.3: offsets and lengths are checked when the queue is executed.
  executing_.clear();
  // Joins the parts per handle, in the order in which handles first appear, and checks all of them
  // before the peripheral sees any: one bad part refuses the whole queue.
  for (const PreparedWrite& w : queue) {
    auto it = std::find_if(executing_.begin(), executing_.end(),
                           [&](const auto& entry) { return entry.first == w.handle; });
    if (it == executing_.end()) {
      executing_.emplace_back(w.handle, ByteData{});
      it = executing_.end() - 1;
    }
    // Parts must follow on without gap or overlap: after 0 and 18 with 18 bytes each, the next
    // offset has to be 36.
    if (w.offset != it->second.size()) {
      executing_.clear();
      error(pdu[0], w.handle, att::error::invalidOffset);
      return;
    }
    it->second.insert(it->second.end(), w.part.begin(), w.part.end());
    if (it->second.size() > att::kMaxValueLength) {
      executing_.clear();
      error(pdu[0], w.handle, att::error::invalidAttributeValueLength);
      return;
    }
  }
  // The handle is filled in per value by writeNextPrepared(), which with an empty queue answers
  // success at once.
  pending_ = Pending{pdu[0], 0, 0, 0};
  writeNextPrepared();
}

void AttServer::writeNextPrepared() {
  if (executing_.empty()) {
    respond({att::op::executeWriteResponse});
    done();
    return;
  }
  pending_->handle = executing_.front().first;
  // Not null: prepareWrite() queued only handles of values, and the table keeps its attributes.
  const Attribute* a = database_.find(pending_->handle);
  peripheral_.write(a->simHandle, executing_.front().second,
                    CBCharacteristicWriteType::withResponse);
}

void AttServer::writeAnswered(std::uint16_t simHandle, std::optional<std::uint8_t> code) {
  // A reply that fits no pending write is dropped, such as one for a write without response.
  const Attribute* a = pending_ ? database_.find(pending_->handle) : nullptr;
  if (a == nullptr || a->kind != Attribute::Kind::value || a->simHandle != simHandle) {
    return;
  }
  if (pending_->opcode == att::op::writeRequest) {
    if (code) {
      error(pending_->opcode, pending_->handle, *code);
    } else {
      respond({att::op::writeResponse});
    }
    done();
  } else if (pending_->opcode == att::op::executeWriteRequest) {
    if (code) {
      // Values written before this one stay written; the rest is dropped, and the error names the
      // handle that failed.
      executing_.clear();
      error(pending_->opcode, pending_->handle, *code);
      done();
      return;
    }
    executing_.erase(executing_.begin());
    writeNextPrepared();
  }
}

void AttServer::subscriptionAnswered(std::uint16_t simHandle, std::optional<std::uint8_t> code) {
  Attribute* a = pending_ ? database_.find(pending_->handle) : nullptr;
  if (a == nullptr || a->kind != Attribute::Kind::clientConfiguration ||
      a->simHandle != simHandle || pending_->opcode != att::op::writeRequest) {
    return;  // a write command's subscription: nobody waits for it
  }
  if (code) {
    error(pending_->opcode, pending_->handle, *code);
  } else {
    // Low byte first: bits 0x0001 are stored as 01 00, the order in which valueReported() puts
    // them together again.
    a->value = {static_cast<std::uint8_t>(pending_->configuration),
                static_cast<std::uint8_t>(pending_->configuration >> 8)};
    respond({att::op::writeResponse});
  }
  done();
}

void AttServer::valueReported(std::uint16_t simHandle, const ByteData& value,
                              std::optional<std::uint8_t> code) {
  const Attribute* waiting = pending_ ? database_.find(pending_->handle) : nullptr;
  const bool reading = pending_ && (pending_->opcode == att::op::readRequest ||
                                    pending_->opcode == att::op::readBlobRequest ||
                                    pending_->opcode == att::op::readByTypeRequest);
  // The simulated peripheral reports reads and notifications alike: the first report of a
  // characteristic being read answers the read.
  if (reading && waiting != nullptr && waiting->simHandle == simHandle) {
    if (code) {
      error(pending_->opcode, pending_->handle, *code);
    } else {
      answerRead(*pending_, value);
    }
    done();
    // Without this return the same report would also go to a subscribed client as a notification.
    return;
  }
  const Attribute* a = database_.valueOf(simHandle);
  const Attribute* configuration = database_.configurationOf(simHandle);
  if (code || a == nullptr || configuration == nullptr) {
    return;
  }
  // Both bytes exist, because the value starts as 00 00 and is replaced only by two-byte values.
  const auto bits =
      static_cast<std::uint16_t>(configuration->value[0] | configuration->value[1] << 8);
  // Opcode and handle take 3 bytes, leaving 20 at an MTU of 23; a longer value is cut, and the
  // client can read the rest.
  const ByteData part = head(value, 0, mtu_ - 3u);
  // Notification wins when the client has set both bits.
  if ((bits & kNotifyBit) != 0) {
    respond(PacketWriter().u8(att::op::handleValueNotification).u16(a->handle).bytes(part).data());
  } else if ((bits & kIndicateBit) != 0) {
    respond(PacketWriter().u8(att::op::handleValueIndication).u16(a->handle).bytes(part).data());
  }
}

}  // namespace bleemu
