// The address helpers: whatever the address, the host holds no '/', '?' or '#', the
// port is one a connection can take or -1, the path begins with '/', and scheme, host
// and path put together give the address back.
//
// Input: the address.

#include "common/http.h"
#include "common/text.h"
#include "fuzz/fuzz_input.h"

using qv::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string address(reinterpret_cast<const char*>(data), size);
    const std::string host = qv::host_of(address, false);
    const std::string host_port = qv::host_of(address, true);
    const int port = qv::port_of(address);
    const std::string path = qv::path_of(address);

    check(host.find_first_of("/?#") == std::string::npos, "host without '/', '?' or '#'", address);
    check(host_port.starts_with(host), "host with port begins with the host", address);
    check(qv::ascii_lower(host_port) == host_port, "host in lower case", address);
    check(port >= -1 && port <= 65535, "port in range", address);
    check(path.starts_with('/'), "path begins with '/'", address);

    const std::string head = qv::ascii_lower(address.substr(0, 8));
    const std::size_t scheme = head.starts_with("https://") ? 8 : head.starts_with("http://") ? 7 : 0;
    const std::string rest = address.substr(scheme);
    check(qv::ascii_lower(rest.substr(0, host_port.size())) == host_port, "host taken from after the scheme",
          address);
    const std::string after = rest.substr(host_port.size());
    check(path == (after.starts_with('/') ? after : "/" + after), "path is the rest of the address", address);
    if (host_port.size() > host.size()) {
        check(host_port[host.size()] == ':', "a port follows a colon", address);
    }
    return 0;
}
