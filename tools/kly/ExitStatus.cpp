/*
 * Holds the exit status table as one hand-written string. It is not built from the ExitStatus
 * enum, so a new or renumbered value needs its row changed here as well; status 1 has a row but no
 * enumerator.
 */
#include "tools/kly/ExitStatus.h"

namespace kly::tool {

std::string exitStatusTable() {
  return "Exit status:\n"
         "    0  success\n"
         "    1  unexpected failure\n"
         "    2  bad command line\n"
         "    3  file cannot be read\n"
         "    4  Bluetooth is not powered on\n"
         "    5  no such device\n"
         "    6  connection timeout (连接超时)\n"
         "    7  link lost (已断开连接)\n"
         "    8  the device is not a bridge chip (no FFF1/FFF2/FFF3)\n"
         "    9  write refused\n"
         "   10  acknowledgement or readiness timeout\n"
         "   11  reply not received\n"
         "   12  data that came back differs from the file\n"
         "   13  no Bluetooth daemon or adapter answers (--backend bluez)\n"
         "  130  interrupted (Ctrl-C); the link is closed first\n";
}

}  // namespace kly::tool
