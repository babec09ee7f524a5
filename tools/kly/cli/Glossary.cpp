/*
 * Puts English beside the manager's Chinese messages, using one fixed table. englishFor()
 * translates a text that is exactly one message, while withEnglish() finds a message anywhere
 * inside a longer line and keeps the original wording.
 */
#include "tools/kly/cli/Glossary.h"

#include <array>
#include <utility>

namespace kly::tool {

namespace {

using Entry = std::pair<std::string_view, std::string_view>;

// The manager's messages, each with its English. A message that contains another comes first.
constexpr std::array<Entry, 33> kMessages = {{
    {"蓝牙正在重置", "Bluetooth is resetting"},
    {"该设备不支持蓝牙", "this device does not support Bluetooth"},
    {"蓝牙未授权", "Bluetooth not authorised"},
    {"蓝牙已关闭", "Bluetooth is switched off"},
    {"蓝牙存在未知问题", "Bluetooth has an unidentified problem"},
    {"已经在扫描请先取消", "already scanning, please cancel first"},
    {"外设连接超时、取消连接", "peripheral connection timed out, cancelling the connection"},
    {"连接超时", "connection timed out"},
    {"已断开连接", "disconnected"},
    {"发现设备：", "found device"},
    {"没有连接的外设", "no connected peripheral"},
    {"关闭外设连接", "closing the peripheral connection"},
    {"连接成功", "connected successfully"},
    {"连接失败", "connection ended"},
    {"发现服务:", "services found"},
    {"发现特征通道：", "characteristic channels found"},
    {"特征通道写长度:", "write lengths: with response, without response"},
    {"通知状态改变：开启", "notification state changed: on"},
    {"通知状态改变：关闭", "notification state changed: off"},
    {"写时未获度外设对象", "no peripheral object at write time"},
    {"等待队列执行结束", "waiting for the queue to finish"},
    {"发送总长度为", "total send length"},
    {"等待缓存可写", "waiting for the buffer to become writable"},
    {"等待缓存超时", "waiting for the buffer timed out"},
    {"等待ACK应答", "waiting for the ACK reply"},
    {"等待应答超时", "waiting for the reply timed out"},
    {"发送应答包", "sending the reply packet"},
    {"当前包长度", "current packet length"},
    {"写入数据：", "data written, confirmed"},
    {"无响应写回调:", "ready for writes without response"},
    {"监听到了数据：", "data received"},
    {"发送缓冲区:满", "send buffer: full"},
    {"发送缓冲区:空", "send buffer: empty"},
}};

}  // namespace

std::string englishFor(std::string_view managerText) {
  for (const auto& [chinese, english] : kMessages) {
    // The whole text must match, including a trailing colon; surrounding words make it miss.
    if (managerText == chinese) {
      return std::string(english);
    }
  }
  return {};
}

std::string withEnglish(std::string_view line) {
  // The message the line starts with: the one found first; of two at the same place, the one
  // listed first (the longer).
  const Entry* found = nullptr;
  // npos is the largest value, so any hit is smaller, and a failed find, which also returns npos,
  // never passes the test below.
  std::size_t at = std::string_view::npos;
  // By reference, since `found` must point into the table. Keep the array's size equal to its
  // entries: an empty leftover would match at position 0 of every line.
  for (const auto& entry : kMessages) {
    const std::size_t position = line.find(entry.first);
    // The earliest match wins: "外设连接超时、取消连接" is found at 0, and the "连接超时" inside it only at byte
    // 6. Being strict, the comparison leaves a tie to the entry listed first.
    if (position < at) {
      at = position;
      found = &entry;
    }
  }
  std::string text(line);
  if (found != nullptr) {
    // Beside the first line of a message that spans several.
    const std::size_t end = std::min(text.find('\n', at), text.size());
    text.insert(end, " (" + std::string(found->second) + ")");
  }
  return text;
}

}  // namespace kly::tool
