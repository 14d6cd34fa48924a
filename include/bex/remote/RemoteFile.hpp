#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "bex/remote/RemoteOptions.hpp"
#include "bex/stream/Export.hpp"
#include "bex/stream/ForwardSource.hpp"
#include "bex/stream/Source.hpp"

namespace bex::remote {

/// "https://user:password@host/path" without "user:password@"; a text that is no URL as it is.
inline std::string withoutUser(const std::string& url) {
    const std::size_t scheme = url.find("://");
    if (scheme == std::string::npos) {
        return url;
    }
    const std::size_t begin = scheme + 3;
    const std::size_t at = url.substr(0, url.find_first_of("/?#", begin)).rfind('@');
    if (at == std::string::npos) {
        return url;
    }
    return url.substr(0, begin) + url.substr(at + 1);
}

/// What was asked and received so far.
struct Traffic {
    std::uint64_t requests = 0;  ///< redirected ones counted
    std::uint64_t bytes = 0;     ///< of bodies
};

/// A file on a web server (RFC 9110), read by ranges or from front to back. Nothing is sent before the first
/// reading. Redirects are followed, but not from https to http; later requests go where the first one led.
///
/// As a Source it sends range requests: the first one for the bytes 0 to 65535, which gives the size, too. The
/// front stays in memory; of later ranges the newest 16 MiB do. The server has to answer ranges.
///
/// All readings are of one version of the file: where a strong entity tag is known, requests are conditional
/// (If-Range), and another tag, time of modification or size is an error.
///
/// Failures are StreamErrors that name the URL, without user and password. Their codes: `remote-url`
/// (`invalidInput`), `remote-connection`, `remote-tls`, `remote-timeout`, `remote-redirect`, `remote-status`,
/// `remote-encoding`, `remote-range`, `remote-length`, `remote-changed` (all `inputOutput`), `limit`
/// (`limitExceeded`, with "maxBytes" or "maxRequests").
///
/// Several threads may call all functions at once; they wait for each other.
class RemoteFile : public stream::Source {
public:
    /// The URL without user, password and fragment.
    virtual const std::string& name() const noexcept = 0;

    /// All of the file by one request without a range, which every server answers. May be called again, and the
    /// source may outlive this object. Size and ranges are then not asked for.
    virtual std::unique_ptr<stream::ForwardSource> download() = 0;

    virtual Traffic traffic() const = 0;
};

/// Throws StreamError (`invalidInput`) for a URL or a header that cannot be sent: another scheme than http and
/// https, control characters.
BEX_EXPORT std::shared_ptr<RemoteFile> openUrl(const std::string& url, const RemoteOptions& options = {});

}  // namespace bex::remote

/// openUrl() under a name that dlsym(3) finds, for programs that load the library only when they need it.
extern "C" BEX_EXPORT void bexOpenUrl(const std::string& url, const bex::remote::RemoteOptions& options,
                                      std::shared_ptr<bex::remote::RemoteFile>& file);
