/*
 * Keeps registry-like keys with typed values in one JSON file. Each access locks a separate lock
 * file, shared for reading and exclusive for changing, and parses the whole store with
 * ReadDocument. An update changes one key in memory and writes all keys back through a temporary
 * file and a rename. A store that cannot be read or parsed is marked broken; depending on the
 * method it is then moved aside, reported by an exception or treated as having no keys.
 */
#include "RegistryStore.h"

#include "FileLock.h"
#include "SystemLog.h"
#include "UnitJSONObjectHelper.h"
#include "XdgFolders.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <iostream>
#include <limits>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <system_error>
#include <utility>
#include <sys/stat.h>
#include <unistd.h>

using json = nlohmann::ordered_json;

// ---- values of a key -------------------------------------------------------------------------------------

const TRegistryValue& TRegistryKeyValues::Find(const std::string& Name, TRegistryDataType Type) const {
  // A value of the other type is an error, not converted: reading the integer 5 as a string
  // throws.
  auto it = FValues.find(Name);
  if (it == FValues.end()) throw ERegistryException("registry value \"" + Name + "\" does not exist");
  if (it->second.Type != Type) throw ERegistryException("invalid data type for registry value \"" + Name + "\"");
  return it->second;
}

std::string TRegistryKeyValues::ReadString(const std::string& Name) const {
  return Find(Name, TRegistryDataType::rdString).Text;
}

std::int32_t TRegistryKeyValues::ReadInteger(const std::string& Name) const {
  return Find(Name, TRegistryDataType::rdInteger).Integer;
}

// Booleans have no type of their own: any integer other than 0 is true, and a string value throws.
bool TRegistryKeyValues::ReadBool(const std::string& Name) const { return ReadInteger(Name) != 0; }

void TRegistryKeyValues::WriteString(const std::string& Name, const std::string& Value) {
  // Replaces the whole entry, so a value that was an integer before becomes a string.
  FValues[Name] = TRegistryValue{TRegistryDataType::rdString, Value, 0};
}

void TRegistryKeyValues::WriteInteger(const std::string& Name, std::int32_t Value) {
  FValues[Name] = TRegistryValue{TRegistryDataType::rdInteger, {}, Value};
}

std::vector<std::string> TRegistryKeyValues::ValueNames() const {
  std::vector<std::string> names;
  for (const auto& [name, value] : FValues) names.push_back(name);
  return names;
}

// ---- the store file --------------------------------------------------------------------------------------

namespace {

std::mutex ReporterLock;
TRegistryProblemReporter Reporter;  // empty: the default reporter

void Report(const std::string& Message) {
  // The reporter is copied under the lock but called outside it, so it may itself call
  // SetRegistryProblemReporter without a deadlock.
  TRegistryProblemReporter reporter;
  {
    std::lock_guard guard(ReporterLock);
    reporter = Reporter;
  }
  if (reporter) {
    reporter(Message);
  } else {
    std::cerr << "Tessalune: " << Message << std::endl;
    WriteSystemLog(TSystemLogLevel::slWarning, Message);
  }
}

// "\Software\Ostrevane\Tessalune\" and "Software\Ostrevane\Tessalune" name the same key.
std::string NormalKey(const std::string& Key) {
  // Only backslashes at the ends are dropped, those between the parts stay. A key of nothing but
  // backslashes becomes the empty key.
  auto first = Key.find_first_not_of('\\');
  if (first == std::string::npos) return {};
  auto last = Key.find_last_not_of('\\');
  return Key.substr(first, last - first + 1);
}

// The lock needs a file of its own: WriteDocument replaces the store by a rename, and a lock on
// the store would stay with the replaced file.
std::filesystem::path LockFileOf(const std::filesystem::path& File) { return File.string() + ".lock"; }

// The parsed document, or the reason it cannot be used.
struct TDocument {
  // A store that does not exist is not broken: both flags stay false and Keys is empty, which
  // readers treat like a store without the key. A broken one carries its reason in Problem.
  bool Exists = false;
  bool Broken = false;
  std::string Problem;
  std::map<std::string, TRegistryKeyValues> Keys;
};

// Strict on purpose of the whole document: one unsuitable value throws, and ReadDocument then
// marks the entire store as broken rather than dropping that value.
TRegistryKeyValues ParseKey(const std::string& KeyName, const json& Node) {
  if (!Node.is_object()) throw std::runtime_error("key \"" + KeyName + "\" is not an object");
  TRegistryKeyValues values;
  for (const auto& [name, item] : Node.items()) {
    if (!item.is_object() || !item.contains("type") || !item.contains("value"))
      throw std::runtime_error("value \"" + name + "\" needs a \"type\" and a \"value\"");
    const json& type = item["type"];
    const json& value = item["value"];
    if (type == "string" && value.is_string()) {
      values.WriteString(name, value.get<std::string>());
    } else if (type == "integer" && value.is_number_integer()) {
      // Read as 64 bits first so that the range can be checked before narrowing: 2147483648 is
      // refused instead of turning negative.
      auto number = value.get<std::int64_t>();
      if (number < std::numeric_limits<std::int32_t>::min() || number > std::numeric_limits<std::int32_t>::max())
        throw std::runtime_error("value \"" + name + "\" is outside the 32-bit range");
      values.WriteInteger(name, static_cast<std::int32_t>(number));
    } else {
      throw std::runtime_error("value \"" + name + "\" has no valid type and value");
    }
  }
  return values;
}

TDocument ReadDocument(const std::filesystem::path& File) {
  TDocument doc;
  int handle = open(File.c_str(), O_RDONLY | O_CLOEXEC);
  if (handle < 0) {
    // Only a missing file counts as an empty store. Any other failure, such as denied permission,
    // marks it broken, so that an update does not take it for empty and write over it.
    if (errno == ENOENT) return doc;
    doc.Exists = doc.Broken = true;
    doc.Problem = std::string("cannot be read (") + std::strerror(errno) + ")";
    return doc;
  }
  doc.Exists = true;
  std::string text;
  char buffer[8192];
  for (;;) {
    ssize_t got = ::read(handle, buffer, sizeof buffer);
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      doc.Broken = true;
      doc.Problem = std::string("cannot be read (") + std::strerror(errno) + ")";
      close(handle);
      return doc;
    }
    text.append(buffer, static_cast<std::size_t>(got));
  }
  close(handle);
  try {
    // The callback runs during parsing, so nesting that is too deep stops the parser early; the
    // exception ends in the handler below like a syntax error.
    json root = json::parse(text, [](int Depth, json::parse_event_t Event, json&) {
      if (JsonOpensTooDeep(Depth, Event)) throw std::runtime_error(JsonNestingLimitText());
      return true;
    });
    if (!root.is_object()) throw std::runtime_error("the document is not an object");
    // Two spellings of one key, with and without outer backslashes, fall together here; the later
    // one replaces the earlier.
    for (const auto& [key, node] : root.items()) doc.Keys[NormalKey(key)] = ParseKey(key, node);
  } catch (const std::exception& e) {
    doc.Broken = true;
    doc.Problem = std::string("cannot be parsed: ") + e.what();
    // Keys parsed before the fault are dropped too, so that callers never see half a store.
    doc.Keys.clear();
  }
  return doc;
}

std::string DateSuffix() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
  return text;
}

// Renames a broken store aside so that nothing overwrites what the user may still want to recover.
// Call under the exclusive lock. Throws ERegistryException when the file cannot be moved.
void SetAside(const std::filesystem::path& File, const std::string& Problem) {
  std::string base = File.string() + ".broken-" + DateSuffix();
  std::string target = base;
  // The date has a resolution of one second, so a second broken file in that second gets "-2", the
  // next "-3".
  for (int n = 2; std::filesystem::exists(target); ++n) target = base + "-" + std::to_string(n);
  if (std::rename(File.c_str(), target.c_str()) != 0) {
    std::string message = "the settings file " + File.string() + " " + Problem + " and cannot be moved aside (" +
                          std::strerror(errno) + ")";
    static std::mutex reportedLock;
    static std::set<std::string> reported;
    // The broken file stays in place after a failed move, so each further ReadKey comes here
    // again. Remembering the path limits the report to one per file and process, while the
    // exception is thrown each time.
    bool first;
    {
      std::lock_guard guard(reportedLock);
      first = reported.insert(File.string()).second;
    }
    if (first) Report(message);
    throw ERegistryException(message);
  }
  Report("the settings file " + File.string() + " " + Problem + "; it was kept as " + target +
         " and the default settings are used");
}

void WriteAll(int Handle, const std::string& Text) {
  const char* data = Text.data();
  std::size_t left = Text.size();
  while (left > 0) {
    // One write may take only part of the data, so the loop goes on from where it stopped.
    ssize_t written = ::write(Handle, data, left);
    if (written < 0) {
      if (errno == EINTR) continue;
      throw std::system_error(errno, std::generic_category(), "write");
    }
    data += written;
    left -= static_cast<std::size_t>(written);
  }
}

// The file a write replaces: the store itself, or the file a link (or a chain of them) leads to, so that a linked
// store stays linked.
std::filesystem::path WrittenFile(const std::filesystem::path& File) {
  std::filesystem::path file = File;
  // The limit ends a circle of links, which would otherwise be followed forever.
  for (int hops = 0; hops < 40; ++hops) {
    std::error_code ec;
    // A path that does not exist is no link either and is returned, so a first write creates the
    // store there, even at the end of a dangling link.
    if (!std::filesystem::is_symlink(file, ec)) return file;
    const std::filesystem::path to = std::filesystem::read_symlink(file, ec);
    if (ec) throw ERegistryException("cannot write " + File.string() + ": " + ec.message());
    // A relative target counts from the folder of the link: "/cfg/s.json" leading to "data/s.json"
    // gives "/cfg/data/s.json".
    file = to.is_absolute() ? to : file.parent_path() / to;
  }
  throw ERegistryException("cannot write " + File.string() + ": too many links");
}

void WriteDocument(const std::filesystem::path& Store, const std::map<std::string, TRegistryKeyValues>& Keys) {
  const std::filesystem::path File = WrittenFile(Store);
  // A file made read-only is left as it is (root could write it, and a rename would replace it); the new file
  // takes the old one's mode and owner.
  struct stat old {};
  const bool exists = ::stat(File.c_str(), &old) == 0;
  // The mode bits are tested as well as access, because access grants root writing even where no
  // write bit is set.
  if (exists && ((old.st_mode & 0222) == 0 || ::access(File.c_str(), W_OK) != 0))
    throw ERegistryException("cannot write " + Store.string() + ": the file is read-only");

  json root = json::object();
  for (const auto& [key, values] : Keys) {
    json node = json::object();
    for (const auto& [name, value] : values.Values()) {
      if (value.Type == TRegistryDataType::rdString)
        node[name] = {{"type", "string"}, {"value", value.Text}};
      else
        node[name] = {{"type", "integer"}, {"value", value.Integer}};
    }
    root[key] = node;
  }
  std::string text = root.dump(2) + "\n";

  // The temporary file lies in the folder of the final one, since a rename replaces a file
  // atomically only within one file system. Readers find either the old or the new content.
  std::string temp = File.string() + ".tmp-XXXXXX";
  int handle = mkostemp(temp.data(), O_CLOEXEC);  // mode 0600
  if (handle < 0) throw ERegistryException("cannot write " + Store.string() + ": " + std::strerror(errno));
  try {
    if (exists) {
      // Only root can give a file to another user, so other users skip this. The mode is set
      // afterwards because a change of owner may clear the set-id bits.
      if (geteuid() == 0 && (old.st_uid != 0 || old.st_gid != 0) && fchown(handle, old.st_uid, old.st_gid) != 0)
        throw std::system_error(errno, std::generic_category(), "fchown");
      if (fchmod(handle, old.st_mode & 07777) != 0) throw std::system_error(errno, std::generic_category(), "fchmod");
    }
    WriteAll(handle, text);
    // The content must reach the disk before the rename, or a crash could leave the final name on
    // an empty or partial file.
    if (fsync(handle) != 0) throw std::system_error(errno, std::generic_category(), "fsync");
    if (close(handle) != 0) {
      // Even a failed close releases the descriptor on Linux, so the handler must not close it
      // again.
      handle = -1;
      throw std::system_error(errno, std::generic_category(), "close");
    }
    handle = -1;
    if (std::rename(temp.c_str(), File.c_str()) != 0) throw std::system_error(errno, std::generic_category(), "rename");
  } catch (const std::system_error& e) {
    // Whatever step failed, the temporary file is removed and the old store is still in place, as
    // the rename is the last step in the block.
    if (handle >= 0) close(handle);
    unlink(temp.c_str());
    throw ERegistryException("cannot write " + Store.string() + ": " + e.code().message());
  }
  // Make the rename itself durable.
  if (int folder = open(File.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); folder >= 0) {
    fsync(folder);
    close(folder);
  }
}

}  // namespace

TRegistryProblemReporter SetRegistryProblemReporter(TRegistryProblemReporter NewReporter) {
  std::lock_guard guard(ReporterLock);
  // Returns the previous reporter, so that a caller can put it back later. An empty one restores
  // the default output.
  return std::exchange(Reporter, std::move(NewReporter));
}

TRegistryStore::TRegistryStore(std::filesystem::path File) : FFile(std::move(File)) {}

TRegistryStore TRegistryStore::CurrentUser() {
  return TRegistryStore(XdgConfigHome() / "Ostrevane" / "HKEY_CURRENT_USER.json");
}

bool TRegistryStore::KeyExists(const std::string& Key) const {
  // Without the folder there can be no store, and the lock file could not be created in it.
  // Checking first also keeps a mere query from creating folders.
  if (!std::filesystem::exists(FFile.parent_path())) return false;
  TFileLock lock(LockFileOf(FFile), TLockMode::lmShared);
  TDocument doc = ReadDocument(FFile);
  // A broken store has no keys here, so the answer is false; the file is neither moved nor
  // reported.
  return doc.Keys.count(NormalKey(Key)) != 0;
}

TRegistryKeyValues TRegistryStore::ReadKey(const std::string& Key) const {
  if (!std::filesystem::exists(FFile.parent_path())) return {};
  TDocument doc;
  {
    // The block ends this lock before the exclusive one is taken below. The two are separate open
    // files, so holding both would make the call wait for itself.
    TFileLock lock(LockFileOf(FFile), TLockMode::lmShared);
    doc = ReadDocument(FFile);
  }
  if (doc.Broken) {
    // Only one process may move the file aside: look again under the exclusive lock.
    TFileLock lock(LockFileOf(FFile), TLockMode::lmExclusive);
    // Between the two locks another process may have moved the file aside or written a new one.
    // The second reading decides, so a store repaired meanwhile is used, not moved.
    doc = ReadDocument(FFile);
    if (doc.Broken) {
      try {
        SetAside(FFile, doc.Problem);
      } catch (const ERegistryException&) {
        // Reported; the defaults are used and the next write refuses to overwrite the file.
      }
      return {};
    }
  }
  auto it = doc.Keys.find(NormalKey(Key));
  // An absent key reads as one without values; the caller gets a copy that later updates do not
  // affect.
  return it == doc.Keys.end() ? TRegistryKeyValues{} : it->second;
}

TRegistryKeyValues TRegistryStore::ReadReadableKey(const std::string& Key) const {
  if (!std::filesystem::exists(FFile.parent_path())) return {};
  TDocument doc;
  {
    TFileLock lock(LockFileOf(FFile), TLockMode::lmShared);
    doc = ReadDocument(FFile);
  }
  // Unlike ReadKey, this leaves a broken file where it is and lets the caller decide.
  if (doc.Broken) throw ERegistryException("the settings file " + FFile.string() + " " + doc.Problem);
  auto it = doc.Keys.find(NormalKey(Key));
  return it == doc.Keys.end() ? TRegistryKeyValues{} : it->second;
}

void TRegistryStore::UpdateKey(const std::string& Key, const std::function<void(TRegistryKeyValues&)>& Change) {
  Update(Key, Change, true);
}

void TRegistryStore::UpdateReadableKey(const std::string& Key, const std::function<void(TRegistryKeyValues&)>& Change) {
  Update(Key, Change, false);
}

void TRegistryStore::Update(const std::string& Key, const std::function<void(TRegistryKeyValues&)>& Change,
                            bool SetAsideBroken) {
  try {
    EnsureFolder(FFile.parent_path());
  } catch (const std::system_error& e) {
    throw ERegistryException(std::string("cannot write ") + FFile.string() + ": " + e.what());
  }
  TFileLock lock;
  try {
    // Held from the reading to the end of the writing, so that two processes changing different
    // keys do not undo each other's changes.
    lock = TFileLock(LockFileOf(FFile), TLockMode::lmExclusive);
  } catch (const std::system_error& e) {
    throw ERegistryException(std::string("cannot write ") + FFile.string() + ": " + e.what());
  }
  TDocument doc = ReadDocument(FFile);
  if (doc.Broken) {
    if (!SetAsideBroken) throw ERegistryException("the settings file " + FFile.string() + " " + doc.Problem);
    // Throws when the file cannot be moved, which ends the update before anything is written over
    // it.
    SetAside(FFile, doc.Problem);
    doc.Keys.clear();
  }
  // An absent key is created here, and is stored even if Change adds no value. An exception from
  // Change leaves the file as it was. Change must not update the same store itself, as it would
  // wait for the lock held here.
  Change(doc.Keys[NormalKey(Key)]);
  WriteDocument(FFile, doc.Keys);
}
