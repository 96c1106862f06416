#pragma once
// File transfers with the maker's FTP server of the partner in force: order and exported-record uploads into
// the partner's folders, the download of the update version file. Blocking, on libcurl, TLS required unless
// the partner settings allow a server without it, 10 seconds at most for each step.
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "UnitConfig.h"

// Uploads the local file as Folder/RemoteFileName. The remote name is reduced to one path component of ASCII
// letters, digits, ".", "-" and "_" (accents dropped, anything else "_"). On failure: the reason goes to the
// event log and ErrorText is the translated "ErrorFTP"; on success ErrorText is empty. The caller's file is
// left as it is.
void FtpUpload(const std::string& Folder, const std::string& LocalFile, const std::string& RemoteFileName,
               std::string& ErrorText);
// FtpUpload into the partner's order folder, or its exported-record folder.
void SendOrderFile(const std::string& LocalFile, const std::string& RemoteFileName, std::string& ErrorText);
void SendRecordFile(const std::string& LocalFile, const std::string& RemoteFileName, std::string& ErrorText);
// Downloads the partner's version file (Folder and FileName are not used) into a new private temporary file
// (mode 0600), whose path LocalPath gets; the caller deletes it after reading. On failure LocalPath is empty
// and ErrorText the translated "ErrorFTP".
void FtpDownload(const std::string& Folder, const std::string& FileName, std::string& ErrorText,
                 std::string& LocalPath);

// One information entry of the system log under that source.
void LogEvent(const std::string& Source, const std::string& Text);
// LogEvent("Tessalune", Text).
void LogAppEvent(const std::string& Text);

// The remote file name as it travels: one path component of [A-Za-z0-9._-].
std::string FtpRemoteFileName(std::string_view Name);

// Where event-log entries go (tests watch them); nullptr restores the system log. Returns the previous writer.
using TEventLogWriter = std::function<void(const std::string& Source, const std::string& Text)>;
TEventLogWriter SetEventLogWriter(TEventLogWriter Writer);

// The partner record the transfers use; by default Config().PartnerData(). Tests point it elsewhere.
using TPartnerSource = std::function<TPartnerData()>;
TPartnerSource SetFtpPartnerSource(TPartnerSource Source);

// Called with the socket of each connection of a transfer (control and data) once its options are set.
// Returns the previous one.
using TFtpSocketOpened = std::function<void(int Socket)>;
TFtpSocketOpened SetFtpSocketOpened(TFtpSocketOpened SocketOpened);

// A new empty file, created exclusively with mode 0600 in the user's private runtime folder.
std::filesystem::path CreatePrivateTempFile(const std::string& Prefix);
