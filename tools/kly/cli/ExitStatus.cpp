/*
 * Holds the help text for the exit statuses and builds the messages of ToolFailure. A failure
 * keeps its parts separately beside the combined text, so that the text can be rebuilt when counts
 * are added.
 */
#include "tools/kly/cli/ExitStatus.h"

namespace kly::tool {

namespace {

// With manager text "连接超时" and message "timed out" this gives "连接超时 (timed out)"; without manager
// text the message stands alone.
std::string text(const std::string& message, const std::string& managerText) {
  return managerText.empty() ? message : managerText + " (" + message + ")";
}

}  // namespace

std::string exitStatusTable() {
  // Written by hand, so a change to the ExitStatus values must be repeated here.
  return "Exit status:\n"
         "    0  success\n"
         "    1  unexpected failure, or standard output or standard error cannot be written\n"
         "    2  bad command line\n"
         "    3  the source cannot be read, or the port's end cannot be made (--link, --listen)\n"
         "    4  Bluetooth is not available (switched off, or the scan did not run)\n"
         "    5  no such device\n"
         "    6  connection timeout (连接超时)\n"
         "    7  link lost (已断开连接)\n"
         "    8  the device is not a bridge chip (no FFF1/FFF2/FFF3)\n"
         "    9  write refused (by the manager, or a write the chip confirmed with an error)\n"
         "   10  acknowledgement or readiness timeout (等待应答超时, 等待缓存超时)\n"
         "   11  an answer did not arrive or differs (a control reply, the service discovery)\n"
         "   12  data that came back differs from what was sent\n"
         "   13  no Bluetooth daemon or adapter answers (--backend bluez)\n"
         "  129  hung up (SIGHUP, a closing terminal); the link is closed first\n"
         "  130  interrupted (Ctrl-C); the link is closed first\n"
         "  143  terminated (SIGTERM); the link is closed first\n"
         "A second Ctrl-C, SIGTERM or SIGHUP ends kly at once, without closing the link.\n";
}

// text_ is built from the members, as the managerText parameter has already been moved from. This
// needs text_ to stay declared after both of them.
ToolFailure::ToolFailure(ExitStatus status, const std::string& message, std::string managerText)
    : status_(status),
      message_(message),
      managerText_(std::move(managerText)),
      text_(text(message_, managerText_)) {}

ToolFailure ToolFailure::withCounts(const StreamCounts& counts, bool withReceived) const {
  ToolFailure failure = *this;
  failure.counts_ = counts;
  // Rebuilt from the parts instead of appended to text_, so a second call replaces the earlier
  // counts.
  failure.text_ = text(message_, managerText_) + "; " + describeCounts(counts, withReceived);
  return failure;
}

}  // namespace kly::tool
