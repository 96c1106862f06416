/*
 * Moves one file at a time over FTP with libcurl, between a local path and the server named by the
 * partner settings. Uploads and the download both end in Transfer, which builds the address, sets
 * up a fresh curl handle and throws on failure; FtpUpload and FtpDownload catch that, log the
 * reason and hand back a translated text. Upload names pass through a UTF-8 decoder and a
 * transliteration table first, so that only plain ASCII reaches the server. Three replaceable
 * hooks (log writer, partner source, socket callback) are process-wide state read during
 * transfers, so set them beforehand.
 */
#include "UnitFtp.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "RestEnvelope.h"
#include "SystemLog.h"
#include "UnitCommonTypes.h"
#include "UnitLog.h"
#include "XdgFolders.h"

namespace {

constexpr long FtpTimeoutSeconds = 10;

// Holds the hook in a function-local static, built at first use, so a setter may run even while
// other statics are being initialised. An empty function means the default; PartnerSource and
// FtpSocketOpened work the same way.
TEventLogWriter& EventLogWriter() {
  static TEventLogWriter writer;
  return writer;
}

TPartnerSource& PartnerSource() {
  static TPartnerSource source;
  return source;
}

TFtpSocketOpened& FtpSocketOpened() {
  static TFtpSocketOpened hook;
  return hook;
}

// CURLOPT_SOCKOPTDATA is not set, so the hook is fetched from FtpSocketOpened instead of the
// client pointer. Any return value but CURL_SOCKOPT_OK would keep libcurl from using the socket
// normally.
int SocketOpenedCallback(void* /*Client*/, curl_socket_t Socket, curlsocktype /*Purpose*/) {
  if (FtpSocketOpened()) FtpSocketOpened()(static_cast<int>(Socket));
  return CURL_SOCKOPT_OK;
}

TPartnerData Partner() { return PartnerSource() ? PartnerSource()() : Config().PartnerData(); }

// The ASCII letters of a Latin letter with a diacritic (U+00C0 to U+00FF, and the few of Latin Extended-A
// French and German names use), or nullptr.
const char* Transliteration(char32_t c) {
  // Indexed by code point minus 0xC0: U+00E9 gives entry 41, "e". The two nullptr entries are the
  // multiplication and division signs, which are not letters.
  static const char* const Latin1[64] = {
      "A", "A", "A", "A", "A", "A", "AE", "C",     "E", "E", "E", "E", "I", "I", "I",  "I",   // C0-CF
      "D", "N", "O", "O", "O", "O", "O",  nullptr, "O", "U", "U", "U", "U", "Y", "Th", "ss",  // D0-DF
      "a", "a", "a", "a", "a", "a", "ae", "c",     "e", "e", "e", "e", "i", "i", "i",  "i",   // E0-EF
      "d", "n", "o", "o", "o", "o", "o",  nullptr, "o", "u", "u", "u", "u", "y", "th", "y"};  // F0-FF
  if (c >= 0xC0 && c <= 0xFF) return Latin1[c - 0xC0];
  switch (c) {
    case 0x152: return "OE";
    case 0x153: return "oe";
    case 0x160: return "S";
    case 0x161: return "s";
    case 0x178: return "Y";
    case 0x17D: return "Z";
    case 0x17E: return "z";
    default: return nullptr;
  }
}

// The next code point of a UTF-8 text; a broken sequence gives U+FFFD for its first byte.
char32_t NextCodePoint(std::string_view s, size_t& i) {
  const auto b = static_cast<unsigned char>(s[i]);
  // The lead byte's high bits give the sequence length; 0 marks a stray continuation byte or an
  // impossible lead byte. For C3 A9 the length is 2, the mask 0x1F leaves 3, and (3 << 6) | 0x29
  // is U+00E9.
  int length = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
  if (length == 0 || i + length > s.size()) {
    ++i;
    return 0xFFFD;
  }
  char32_t c = length == 1 ? b : b & (0x7F >> length);
  for (int k = 1; k < length; ++k) {
    const auto next = static_cast<unsigned char>(s[i + k]);
    if ((next & 0xC0) != 0x80) {
      // Only the lead byte is skipped, so the byte that broke the sequence is read again on its
      // own: C3 41 gives U+FFFD and then "A".
      ++i;
      return 0xFFFD;
    }
    c = (c << 6) | (next & 0x3F);
  }
  i += length;
  return c;
}

// "ftp://host/%2F" + the folder's segments + "/" + the file name, every segment percent-encoded. The folders of
// the partner settings are taken from the server's root: libcurl resolves a plain path from the account's login
// folder, and an encoded slash as the first segment makes it start at the root.
std::string FtpUrl(const TPartnerData& P, const std::string& Folder, const std::string& FileName) {
  if (P.FTPhost.empty()) throw std::runtime_error("no FTP server is set in the partner settings");
  std::string url = "ftp://" + P.FTPhost + "/%2F";
  size_t start = 0;
  // The bound is inclusive, so an empty folder makes one harmless pass. "/orders//new" yields
  // "orders/new/", because the empty segments of leading, doubled or trailing slashes are dropped.
  while (start <= Folder.size()) {
    const size_t slash = std::min(Folder.find('/', start), Folder.size());
    const std::string_view segment = std::string_view(Folder).substr(start, slash - start);
    if (!segment.empty() && segment != ".") url += RestEncodeSegment(segment) + "/";
    start = slash + 1;
  }
  return url + RestEncodeSegment(FileName);
}

struct TCurlDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct TFileCloser {
  void operator()(FILE* f) const { std::fclose(f); }
};

// Global set-up runs once, at the first transfer, and its result is kept: after a failure each
// later transfer throws without trying again.
void EnsureCurl() {
  static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  if (!initialised) throw std::runtime_error("the transfer library could not be set up");
}

// One transfer; throws std::runtime_error with libcurl's reason.
void Transfer(const TPartnerData& P, const std::string& Folder, const std::string& FileName, FILE* File, bool Upload) {
  EnsureCurl();
  std::unique_ptr<CURL, TCurlDeleter> curl(curl_easy_init());
  if (!curl) throw std::runtime_error("the transfer could not be set up");
  CURL* c = curl.get();
  char error[CURL_ERROR_SIZE] = {};
  const std::string url = FtpUrl(P, Folder, FileName);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "ftp");
  curl_easy_setopt(c, CURLOPT_USERNAME, P.FTPusername.c_str());
  curl_easy_setopt(c, CURLOPT_PASSWORD, P.FTPpassword.c_str());
  // Keeps libcurl from using signals for its time-outs, which would disturb a process with several
  // threads.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  // libcurl's default since 7.50.2, said here so that an older one does the same: the commands are small writes.
  curl_easy_setopt(c, CURLOPT_TCP_NODELAY, 1L);
  if (FtpSocketOpened()) curl_easy_setopt(c, CURLOPT_SOCKOPTFUNCTION, &SocketOpenedCallback);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, FtpTimeoutSeconds);
  curl_easy_setopt(c, CURLOPT_SERVER_RESPONSE_TIMEOUT, FtpTimeoutSeconds);
  // Less than 1 byte per second for 10 seconds ends a stalled transfer. There is no limit on the
  // total time, so a large file that keeps moving may take longer.
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, FtpTimeoutSeconds);
  // The account and the patients' files travel encrypted; a server without TLS is refused unless the
  // installation allows it explicitly.
  curl_easy_setopt(c, CURLOPT_USE_SSL, P.FTPAllowPlain ? CURLUSESSL_TRY : CURLUSESSL_ALL);
  // The certificate chain and the host name are checked whenever TLS is used, even if the settings
  // also allow a plain connection.
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!P.FTPCAFile.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, P.FTPCAFile.c_str());
  // No read or write callback is set, so libcurl uses its default fread and fwrite, which need
  // File to be an open FILE*. An upload runs to the end of the file, as no size is given.
  if (Upload) {
    curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(c, CURLOPT_READDATA, File);
  } else {
    curl_easy_setopt(c, CURLOPT_WRITEDATA, File);
  }
  // Written before the transfer starts, so the entry exists even if the transfer fails. LogEvent
  // is not used here because it would record the entry as information, not as a warning.
  if (P.FTPAllowPlain) {
    const std::string warning = "FTP transfer with " + P.FTPhost + " allowed without TLS by the partner settings";
    if (EventLogWriter())
      EventLogWriter()("Tessalune", warning);
    else
      WriteSystemLog(TSystemLogLevel::slWarning, warning);
  }
  const CURLcode code = curl_easy_perform(c);
  // The buffer starts zeroed, so an empty one shows that libcurl left no detail and the general
  // text of the code is used.
  if (code != CURLE_OK)
    throw std::runtime_error(std::string("FTP ") + (Upload ? "upload of " : "download of ") + FileName + ": " +
                             (error[0] ? error : curl_easy_strerror(code)));
}

}  // namespace

// Hands the old writer back so that a caller can restore it later by passing it in again.
TEventLogWriter SetEventLogWriter(TEventLogWriter Writer) {
  TEventLogWriter previous = std::move(EventLogWriter());
  EventLogWriter() = std::move(Writer);
  return previous;
}

TFtpSocketOpened SetFtpSocketOpened(TFtpSocketOpened SocketOpened) {
  TFtpSocketOpened previous = std::move(FtpSocketOpened());
  FtpSocketOpened() = std::move(SocketOpened);
  return previous;
}

TPartnerSource SetFtpPartnerSource(TPartnerSource Source) {
  TPartnerSource previous = std::move(PartnerSource());
  PartnerSource() = std::move(Source);
  return previous;
}

void LogEvent(const std::string& Source, const std::string& Text) {
  if (EventLogWriter()) {
    EventLogWriter()(Source, Text);
    return;
  }
  // The system log's identity is the product's; another source is named in the entry.
  WriteSystemLog(TSystemLogLevel::slInformation, Source == "Tessalune" ? Text : Source + ": " + Text);
}

void LogAppEvent(const std::string& Text) { LogEvent("Tessalune", Text); }

// Works by code point, not by byte: "Zoé Dürr/1.xml" becomes "Zoe_Durr_1.xml", and a three-byte
// euro sign becomes a single "_". An accent stored as a separate combining character also becomes
// "_".
std::string FtpRemoteFileName(std::string_view Name) {
  std::string out;
  for (size_t i = 0; i < Name.size();) {
    const char32_t c = NextCodePoint(Name, i);
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
        c == '_') {
      out += static_cast<char>(c);
    } else if (const char* ascii = Transliteration(c)) {
      out += ascii;
    } else {
      out += '_';
    }
  }
  // A leading dot would hide the file or, as "..", name the folder above.
  if (out.empty() || out.front() == '.') out.insert(out.begin(), '_');
  return out;
}

std::filesystem::path CreatePrivateTempFile(const std::string& Prefix) {
  // mkstemp replaces the six X in place, so afterwards the string holds the real path. It needs a
  // writable buffer, hence the local string.
  std::string pattern = (XdgRuntimeDir() / (Prefix + "-XXXXXX")).string();
  // mkstemp creates the file exclusively with mode 0600.
  const int fd = ::mkstemp(pattern.data());
  if (fd < 0) throw std::runtime_error("cannot create a temporary file: " + std::string(std::strerror(errno)));
  ::close(fd);
  return pattern;
}

void FtpUpload(const std::string& Folder, const std::string& LocalFile, const std::string& RemoteFileName,
               std::string& ErrorText) {
  ErrorText.clear();
  try {
    // Opened before Transfer, so an unreadable local file is reported without contacting the
    // server.
    std::unique_ptr<FILE, TFileCloser> file(std::fopen(LocalFile.c_str(), "rb"));
    if (!file) throw std::runtime_error("cannot read " + LocalFile + ": " + std::strerror(errno));
    Transfer(Partner(), Folder, FtpRemoteFileName(RemoteFileName), file.get(), true);
  } catch (const std::exception& e) {
    LogAppEvent(e.what());
    ErrorText = TranslateConstant("ErrorFTP");
  }
}

void SendOrderFile(const std::string& LocalFile, const std::string& RemoteFileName, std::string& ErrorText) {
  FtpUpload(Partner().FTPOrderFolder, LocalFile, RemoteFileName, ErrorText);
}

void SendRecordFile(const std::string& LocalFile, const std::string& RemoteFileName, std::string& ErrorText) {
  FtpUpload(Partner().FTPRecordFolder, LocalFile, RemoteFileName, ErrorText);
}

void FtpDownload(const std::string& /*Folder*/, const std::string& /*FileName*/, std::string& ErrorText,
                 std::string& LocalPath) {
  ErrorText.clear();
  LocalPath.clear();
  // Declared outside the try block so that the handler can delete the file; it stays empty if the
  // failure came before the file was made.
  std::filesystem::path temporary;
  try {
    // One copy serves the whole download, so account, folder and file name come from the same
    // record.
    const TPartnerData partner = Partner();
    temporary = CreatePrivateTempFile("tessalune-version");
    // Reopening the existing file by path truncates it but keeps its 0600 mode.
    std::unique_ptr<FILE, TFileCloser> file(std::fopen(temporary.c_str(), "wb"));
    if (!file) throw std::runtime_error("cannot write " + temporary.string());
    Transfer(partner, partner.FTPVersionFolder, partner.FTPVersionFile, file.get(), false);
    // The last buffered bytes may reach the disk only here, so a full disk shows up now;
    // TFileCloser ignores the result of fclose.
    if (std::fflush(file.get()) != 0) throw std::runtime_error("cannot write " + temporary.string());
    LocalPath = temporary.string();
  } catch (const std::exception& e) {
    Logger().LogWarn(std::string("FTP download of the version file: ") + e.what());
    // Unwinding has already closed the file. The error_code form of remove keeps a failed deletion
    // from throwing out of the handler.
    std::error_code ec;
    if (!temporary.empty()) std::filesystem::remove(temporary, ec);
    ErrorText = TranslateConstant("ErrorFTP");
  }
}
