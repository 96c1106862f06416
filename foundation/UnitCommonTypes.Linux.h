#pragma once
// The platform part of the common types unit: the per-user data folder, the local address and the busy marker.
#include <chrono>
#include <string>

// $XDG_DATA_HOME/Ostrevane/Tessalune without a trailing separator; both levels are created (0700) when
// missing, at every call. Throws std::system_error when a folder cannot be created.
std::string GetDataFolder();

// The first IPv4 address of a non-loopback interface; "127.0.0.1" when there is none.
std::string GetLocalIPAddress();

// The busy marker that keeps the link program from sending while the client imports a topography.
inline constexpr const char* BusyMutexName = "[{632936CE-1DC0-422B-A5B4-E292D14B3F78}]";
inline constexpr std::chrono::milliseconds BusyMutexTimeout{30000};

// Busy True takes the marker (creating it when needed), waiting at most Timeout for another holder;
// False when it stays held that long (the caller tells the user the station is busy). Busy False releases
// a marker this process holds. Owner stands for the holder (the client passes its application); without one
// the call throws std::invalid_argument and takes nothing.
bool SetBusyMutex(bool Busy, const void* Owner, std::chrono::milliseconds Timeout = BusyMutexTimeout);
