#include "SystemLog.h"

#include <mutex>
#include <syslog.h>

void WriteSystemLog(TSystemLogLevel Level, const std::string& Text) {
  static std::once_flag opened;
  // The identity string must outlive every later syslog call: a literal does.
  std::call_once(opened, [] { openlog("Tessalune", LOG_PID, LOG_USER); });
  int priority = Level == TSystemLogLevel::slError     ? LOG_ERR
                 : Level == TSystemLogLevel::slWarning ? LOG_WARNING
                                                       : LOG_INFO;
  syslog(priority, "%s", Text.c_str());
}
