#pragma once

// The names of the OpenNap message types, in one place. A handler registers under its name
// here with the shape of its input (messagedispatcher.h), and a sender sends under it.
// Where one number means two things (a request going out, an answer coming in), both names
// are given.

#include <QtGlobal>

namespace MessageType {
// --- Login ---
inline constexpr quint16 Error = 0;
inline constexpr quint16 Login = 2;
inline constexpr quint16 LoginAck = 3;
inline constexpr quint16 NewUserLogin = 6;
inline constexpr quint16 RegisterCheck = 7;
inline constexpr quint16 NicknameFree = 8;
inline constexpr quint16 NicknameRegistered = 9;
inline constexpr quint16 NicknameInvalid = 10;

// --- Sharing ---
inline constexpr quint16 ShareFile = 100;
inline constexpr quint16 UnshareFile = 102;
inline constexpr quint16 UnshareAll = 110;
inline constexpr quint16 ShareMpegFolder = 870;
inline constexpr quint16 ShareGeneric = 10300;

// --- Search and browse ---
inline constexpr quint16 Search = 200;
inline constexpr quint16 SearchResult = 201;
inline constexpr quint16 SearchEnd = 202;
inline constexpr quint16 Browse = 211;
inline constexpr quint16 BrowseResult = 212;
inline constexpr quint16 BrowseEnd = 213;

// --- Transfers ---
inline constexpr quint16 DownloadRequest = 203;
inline constexpr quint16 DownloadAck = 204;
inline constexpr quint16 PrivateMessage = 205;
inline constexpr quint16 DownloadError = 206;
inline constexpr quint16 DownloadStarting = 218;
inline constexpr quint16 DownloadComplete = 219;
inline constexpr quint16 UploadStarting = 220;
inline constexpr quint16 UploadComplete = 221;
inline constexpr quint16 FirewalledDownloadRequest = 500;
inline constexpr quint16 PushRequest = 501;
inline constexpr quint16 UploadRequest = 607;
inline constexpr quint16 UploadAccept = 608;
inline constexpr quint16 TransferFirewallError = 609;
inline constexpr quint16 UploadQueueLimit = 619;
inline constexpr quint16 RemoteQueueLimit = 620;

// --- Users: hotlist, ignore list, whois ---
inline constexpr quint16 HotlistAdd = 207;
inline constexpr quint16 HotlistSignedOn = 209;
inline constexpr quint16 HotlistSignedOff = 210;
inline constexpr quint16 ServerStats = 214;
inline constexpr quint16 HotlistAccepted = 301;
inline constexpr quint16 HotlistRefused = 302;
inline constexpr quint16 HotlistRemove = 303;
inline constexpr quint16 ServerDisconnect = 316;
inline constexpr quint16 Ignore = 322;
inline constexpr quint16 Unignore = 323;
inline constexpr quint16 NotIgnored = 324;
inline constexpr quint16 AlreadyIgnored = 325;
inline constexpr quint16 IgnoreListCleared = 326;
inline constexpr quint16 LineSpeed = 601;
inline constexpr quint16 WhoisRequest = 603;
inline constexpr quint16 WhoisAnswer = 604;
inline constexpr quint16 Whowas = 605;

// --- Channels ---
inline constexpr quint16 Join = 400;
inline constexpr quint16 Part = 401; // request, and the server's confirmation
inline constexpr quint16 PublicMessage = 402;
inline constexpr quint16 PublicMessageEcho = 403;
inline constexpr quint16 Notice = 404;
inline constexpr quint16 JoinAck = 405;
inline constexpr quint16 UserJoined = 406;
inline constexpr quint16 UserLeft = 407;
inline constexpr quint16 ChannelUser = 408;
inline constexpr quint16 Topic = 410;
inline constexpr quint16 ListChannels = 617; // request, and the end of the list
inline constexpr quint16 ChannelEntry = 618;
inline constexpr quint16 Emote = 824;

// --- Server notices and operator commands ---
inline constexpr quint16 SetUserLevel = 606;
inline constexpr quint16 Kill = 610;
inline constexpr quint16 Nuke = 611;
inline constexpr quint16 Ban = 612;
inline constexpr quint16 SetDataPortOfUser = 613;
inline constexpr quint16 Unban = 614;
inline constexpr quint16 MotdLine = 621;
inline constexpr quint16 Muzzle = 622;
inline constexpr quint16 Unmuzzle = 623;
inline constexpr quint16 SetLineSpeedOfUser = 625;
inline constexpr quint16 Wallop = 627;   // sent, and the operators' message received
inline constexpr quint16 Announce = 628; // sent, and the global message received
inline constexpr quint16 SetOwnLineSpeed = 700;
inline constexpr quint16 SetOwnDataPort = 703;
inline constexpr quint16 ServerPing = 750; // sent, and the server's pong received
inline constexpr quint16 Ping = 751;
inline constexpr quint16 Pong = 752;
inline constexpr quint16 OperatorSay = 10208;
inline constexpr quint16 Links = 10112;
} // namespace MessageType

// The second protocol's login code (its only message).
namespace MessageType32 {
inline constexpr quint32 Login = 1;
} // namespace MessageType32
