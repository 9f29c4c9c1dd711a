// Outside readers of what the sharing settings left behind, for the tests of
// the preferences window: the defaults domain's file (python's plistlib), the
// keyring's sharing password (python's libsecret binding), the library's
// announcement on the local network (avahi-browse) and a login on the
// announced port with a password (HTTP basic authentication).
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace app_test {

// What a shell command prints on standard output.
inline std::string commandOutput(const std::string &command)
{
    std::string out;
    if (FILE *p = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;)
            out.append(buffer, n);
        ::pclose(p);
    }
    return out;
}

// The system's python (its libsecret binding) running a program on the arguments.
inline std::string systemPython(const std::string &folder, const std::string &program, const std::string &arguments)
{
    const std::string script = folder + "/sharing-reader.py";
    std::ofstream(script) << program;
    return commandOutput("/usr/bin/python3 '" + script + "' " + arguments + " 2>&1");
}

// The sharing keys of the defaults file, one "key=value" a line in key order,
// then "password-keys=N": how many keys anywhere in the file name a password.
inline std::string sharingDefaults(const std::string &folder, const std::string &plist)
{
    return systemPython(folder,
                        "import plistlib, sys\n"
                        "d = plistlib.load(open(sys.argv[1], 'rb'))\n"
                        "for k in sorted(d):\n"
                        "    if k.startswith('DPAP'): print('%s=%r' % (k, d[k]))\n"
                        "print('password-keys=%d' % sum('password' in k.lower() for k in d))\n",
                        "'" + plist + "'");
}

// The keyring's sharing password (empty when there is none).
inline std::string keyringSharingPassword(const std::string &folder)
{
    return systemPython(folder,
                        "import gi\n"
                        "gi.require_version('Secret', '1')\n"
                        "from gi.repository import Secret\n"
                        "schema = Secret.Schema.new('vnd.zenta.Kestro.Password', Secret.SchemaFlags.DONT_MATCH_NAME,\n"
                        "    {'kind': Secret.SchemaAttributeType.STRING, 'service': Secret.SchemaAttributeType.STRING,\n"
                        "     'account': Secret.SchemaAttributeType.STRING})\n"
                        "p = Secret.password_lookup_sync(schema, {'kind': 'genp', 'service': 'vnd.zenta.Kestro',\n"
                        "    'account': 'SharingPassword'}, None)\n"
                        "print(p or '', end='')\n",
                        "");
}

// avahi-browse writes a space of a name as "\032" (decimal escapes).
inline std::string avahiUnescaped(const std::string &text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 3 < text.size() && std::isdigit(static_cast<unsigned char>(text[i + 1]))) {
            out += char(std::stoi(text.substr(i + 1, 3)));
            i += 3;
        } else {
            out += text[i];
        }
    }
    return out;
}

// The announced photo library named name, resolved by avahi-browse
// ("=;iface;proto;name;type;domain;host;address;port;txt" as fields); empty
// when it was not announced within the seconds.
inline std::vector<std::string> announcedLibrary(const std::string &name, double seconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        const std::string lines = commandOutput("timeout 10 avahi-browse -rptk _dpap._tcp 2>/dev/null");
        size_t at = 0;
        for (size_t end; (end = lines.find('\n', at)) != std::string::npos; at = end + 1) {
            const std::string line = lines.substr(at, end - at);
            if (line.rfind("=;", 0) != 0)
                continue;
            std::vector<std::string> fields;
            for (size_t from = 0;;) {
                const size_t semi = fields.size() < 9 ? line.find(';', from) : std::string::npos;
                fields.push_back(line.substr(from, semi == std::string::npos ? std::string::npos : semi - from));
                if (semi == std::string::npos)
                    break;
                from = semi + 1;
            }
            if (fields.size() == 10 && avahiUnescaped(fields[3]) == name)
                return fields;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return {};
}

// The status of one login on the loopback port with the password (user
// "any"), 0 when no answer came within ten seconds or nothing listens.
inline int sharingLoginAnswer(uint16_t port, const std::string &password)
{
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const std::string plain = "any:" + password;
    std::string basic;
    for (size_t i = 0; i < plain.size(); i += 3) {
        uint32_t n = uint32_t(uint8_t(plain[i])) << 16;
        if (i + 1 < plain.size())
            n |= uint32_t(uint8_t(plain[i + 1])) << 8;
        if (i + 2 < plain.size())
            n |= uint8_t(plain[i + 2]);
        basic += alphabet[n >> 18 & 63];
        basic += alphabet[n >> 12 & 63];
        basic += i + 1 < plain.size() ? alphabet[n >> 6 & 63] : '=';
        basic += i + 2 < plain.size() ? alphabet[n & 63] : '=';
    }
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    timeval timeout{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    std::string answer;
    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0) {
        const std::string request =
            "GET /login HTTP/1.0\r\nHost: 127.0.0.1\r\nAuthorization: Basic " + basic + "\r\n\r\n";
        ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
        char buffer[4096];
        for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;)
            answer.append(buffer, size_t(n));
    }
    ::close(fd);
    return answer.rfind("HTTP/1.", 0) == 0 && answer.size() > 12 ? std::atoi(answer.c_str() + 9) : 0;
}

// The status of a login once the port answers (a restarted server listens
// again on it after its previous run's connections closed); 0 when it did
// not answer within the seconds.
inline int sharingLoginStatus(uint16_t port, const std::string &password, double seconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    int status = 0;
    while ((status = sharingLoginAnswer(port, password)) == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    return status;
}

}  // namespace app_test
