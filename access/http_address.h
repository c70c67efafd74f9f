// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

#include "core/listing_state.h"

namespace skiffrail {

// Puts "http://" before an address that begins with "www." (any case).
std::string NormaliseAddress(const std::string& text);

// "%XX" becomes its byte; a "%" without two hex digits stays as it stands.
std::string PercentDecode(const std::string& text);

// Whether the address is a web address: "http://" or "https://", case as written.
bool IsWebAddress(const std::string& address);

// The address without a "user:password@" part in its authority; the parts go to *login and
// *password, percent-decoded, when it has one (and they are left alone when it has none).
// Returns whether it had. The part ends at the authority's last "@", the user name at its first
// ":" ("%40" and "%3A" spell those characters inside them).
bool StripCredentials(std::string& address, std::string* login, std::string* password);

// The address as it goes on the wire: without any credentials part, and with spaces, control
// characters and bytes above 127 after the authority percent-encoded ("%" itself is kept, so
// an address already encoded stays as it is).
std::string RequestUrl(const std::string& address);

// Moves credentials written into the listed address into its Login and Password.
void SplitCredentials(TFileInfo& file);

// The server an address names, for deciding whether credentials carry over: scheme, host
// lower-cased and port (80 or 443 when none is given). Empty for an address that is not a web
// address.
std::string ServerOf(const std::string& address);

// Host and port of a web address's authority, without credentials; port -1 when none is given.
struct HostPort {
    std::string host;
    int port = -1;
};
HostPort HostPortOf(const std::string& address);

// The text with spaces, control characters and bytes above 127 from position from on as "%XX";
// everything else as it stands.
std::string EncodeUnsafeBytes(const std::string& text, size_t from);

// Where a redirect's Location leads from base: the absolute address, without credentials (a
// Location's own are never used) and without a fragment; empty when the Location cannot be
// read. Bytes that a URL cannot hold are percent-encoded as in RequestUrl.
// Defined with the web source (http_location.cpp), since it asks libcurl.
std::string ResolveLocation(const std::string& base, const std::string& location);

// Whether a web address is https:// (case as written).
bool IsHttpsAddress(const std::string& address);

}  // namespace skiffrail
