/*
 * Runs a throwaway smbd on a loopback port and drives it through smbclient. The constructor builds
 * a temporary folder with the configuration and password list once, then starts the server on up
 * to three ports, polling until one accepts connections. Failures do not throw; they leave a text
 * in problem_, which a successful start leaves empty. The server's process id doubles as its
 * process group, so stopping signals the whole group, and the child stays unreaped until the last
 * signal is sent.
 */
#include "tests/support/SambaServer.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr const char* USER = "root";
constexpr const char* PASSWORD = "share-test";

// The program `name` in PATH or the system folders, or "".
std::string Program(const std::string& name) {
    std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    // PATH comes first, so its programs win; the system folders follow because smbd often lives in
    // an sbin folder that PATH lacks. Empty entries are skipped below.
    std::stringstream folders(path + ":/usr/sbin:/sbin:/usr/bin");
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        std::string candidate = folder + "/" + name;
        if (!folder.empty() && access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return "";
}

// A port of 127.0.0.1 that nothing listens on now.
int FreePort() {
    int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof a;
    int port = 0;
    // Port 0 in the zeroed address lets the kernel choose a free port, and getsockname reads back
    // which one. A failure leaves 0, which StartOn reports.
    if (s >= 0 && bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        getsockname(s, reinterpret_cast<sockaddr*>(&a), &length) == 0)
        port = ntohs(a.sin_port);
    if (s >= 0)
        close(s);
    return port;
}

// Only a TCP connect: it shows that something accepts on the port, without exchanging any SMB
// message.
bool Answers(int port) {
    int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    bool ok = s >= 0 && connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    if (s >= 0)
        close(s);
    return ok;
}

// The output of a shell command line, and whether it ended with 0.
bool Shell(const std::string& line, std::string* output) {
    // In a pipeline the added redirection binds to the last command, and the shell's exit status
    // is that command's too.
    FILE* p = popen((line + " 2>&1").c_str(), "r");
    if (!p)
        return false;
    char buffer[4096];
    size_t got;
    output->clear();
    while ((got = fread(buffer, 1, sizeof buffer, p)) > 0)
        output->append(buffer, got);
    int status = pclose(p);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Whether the child `pid` has ended, leaving it unreaped.
bool Ended(pid_t pid) {
    siginfo_t info{};
    // WNOWAIT leaves the zombie in place, so its number cannot be reused before Stop signals the
    // group. With WNOHANG the call also returns 0 while the child runs; si_pid then stays 0.
    return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == pid;
}

// Makes one shell word: a quote inside closes the string, adds an escaped quote and reopens it, so
// it's becomes 'it'\''s'.
std::string Quoted(const std::string& text) {
    std::string q = "'";
    for (char c : text)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

} // namespace

std::string SambaServer::Missing() {
    for (const char* name : {"smbd", "smbclient", "smbpasswd"})
        if (Program(name).empty())
            return std::string(name) + " is not installed (Debian packages samba, smbclient)";
    if (geteuid() != 0)
        return "smbd serves a share only when started by root";
    return "";
}

// Check Problem() after construction: a failed Prepare ends here with its text, and after three
// failed starts the last one's text remains.
SambaServer::SambaServer(const std::string& sharedFolder) {
    if (!Prepare(sharedFolder))
        return;
    // Another program may take the free port between the probe and the
    // server's bind: a few ports are tried.
    for (int attempt = 0; attempt < 3; ++attempt) {
        problem_.clear();
        if (StartOn(FreePort()))
            return;
    }
}

// The server is stopped before its folder goes, since it keeps locks and databases there. The
// error_code overload keeps a failed removal from throwing out of the destructor.
SambaServer::~SambaServer() {
    Stop();
    if (!folder_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
}

bool SambaServer::Prepare(const std::string& sharedFolder) {
    char name[] = "/tmp/tendrak-samba-XXXXXX";
    if (!mkdtemp(name)) {
        problem_ = "no folder for the server";
        return false;
    }
    // Set as soon as the folder exists, so the destructor removes it even when a later step fails.
    folder_ = name;
    for (const char* sub : {"private", "lock", "state", "cache", "pid"})
        std::filesystem::create_directories(folder_ + "/" + sub);
    conf_ = folder_ + "/smb.conf";
    std::ofstream conf(conf_);
    conf << "[global]\n"
         << "  interfaces = 127.0.0.1\n"
         << "  bind interfaces only = yes\n"
         << "  smb ports = 445\n" // the port of each start replaces it
         << "  disable netbios = yes\n"
         << "  server role = standalone server\n"
         << "  server services = smb\n"
         << "  map to guest = never\n"
         << "  load printers = no\n"
         << "  printing = bsd\n"
         << "  printcap name = /dev/null\n"
         << "  disable spoolss = yes\n"
         << "  passdb backend = tdbsam:" << folder_ << "/private/passdb.tdb\n"
         << "  private dir = " << folder_ << "/private\n"
         << "  lock directory = " << folder_ << "/lock\n"
         << "  state directory = " << folder_ << "/state\n"
         << "  cache directory = " << folder_ << "/cache\n"
         << "  pid directory = " << folder_ << "/pid\n"
         << "  ncalrpc dir = " << folder_ << "/lock/ncalrpc\n"
         << "  log file = " << folder_ << "/log\n"
         << "[d]\n"
         << "  path = " << sharedFolder << "\n"
         << "  read only = no\n"
         << "  store dos attributes = yes\n"
         << "  ea support = yes\n"
         << "  map hidden = no\n"
         << "  map system = no\n"
         << "  map archive = no\n"
         << "  map readonly = no\n";
    // Closing flushes the text; smbpasswd reads this file next to find the password database.
    conf.close();
    std::string output;
    // With -s smbpasswd takes the new password and its repetition from standard input, hence the
    // two lines; -a adds the user.
    std::string line = "printf '%s\\n%s\\n' " + Quoted(PASSWORD) + " " + Quoted(PASSWORD) + " | " +
                       Program("smbpasswd") + " -c " + Quoted(conf_) + " -s -a " + USER;
    if (!Shell(line, &output)) {
        problem_ = "smbpasswd: " + output;
        return false;
    }
    return true;
}

bool SambaServer::StartOn(int port) {
    if (port == 0) {
        problem_ = "no free port";
        return false;
    }
    // The port goes into the file the server reads.
    std::ifstream in(conf_);
    std::stringstream text;
    text << in.rdbuf();
    std::string conf = text.str();
    // Replaces from the key to the end of its line, so it works on the first start (445) as well
    // as on a retry, when an earlier port stands there.
    size_t at = conf.find("smb ports = ");
    size_t end = conf.find('\n', at);
    conf.replace(at, end - at, "smb ports = " + std::to_string(port));
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // child reads it.
    std::ofstream(conf_) << conf;

    std::string smbd = Program("smbd");
    std::string log = folder_ + "/smbd.out";
    pid_t child = fork();
    if (child == 0) {
        // Its own process group, so that stopping it ends the children that
        // serve each connection too.
        setpgid(0, 0);
        int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (out >= 0) {
            dup2(out, 1);
            dup2(out, 2);
        }
        // Staying in the foreground keeps the server under the forked process id, and
        // --no-process-group keeps it in the group made above; Stop relies on both.
        execl(smbd.c_str(), "smbd", "--foreground", "--no-process-group", "--debug-stdout", "-s",
              conf_.c_str(), static_cast<char*>(nullptr));
        // Reached only when execl fails. The parent then finds the child ended and reports it.
        _exit(127);
    }
    if (child < 0) {
        problem_ = "fork";
        return false;
    }
    server_ = child;
    port_ = port;
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < until) {
        // Tested before the connect, because another program holding the port could answer in
        // place of a server that has already ended.
        if (Ended(server_)) {
            Stop();
            std::ifstream out(log);
            std::stringstream said;
            said << out.rdbuf();
            problem_ = "smbd ended at its start: " + said.str();
            return false;
        }
        if (Answers(port))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    problem_ = "smbd did not answer on port " + std::to_string(port);
    Stop();
    return false;
}

// Does nothing without a server. The guard matters: negating -1 would signal process 1, and 0
// would signal the test's own group.
void SambaServer::Stop() {
    if (server_ <= 0)
        return;
    kill(-server_, SIGTERM);
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!Ended(server_) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // The server's helpers and the children that serve a connection end
    // with its group, while its unreaped number still holds the group's.
    kill(-server_, SIGKILL);
    int status = 0;
    waitpid(server_, &status, 0);
    // Makes a later Stop, such as the destructor's after a failed start, do nothing.
    server_ = -1;
}

// The exit status is dropped, so callers judge by the text, which includes error messages.
std::string SambaServer::Client(const std::string& commands) const {
    std::string output;
    std::string line = Program("smbclient") + " //127.0.0.1/d -p " + std::to_string(port_) +
                       " -s " + Quoted(conf_) + " -U " +
                       Quoted(std::string(USER) + "%" + PASSWORD) + " -c " + Quoted(commands);
    Shell(line, &output);
    return output;
}

std::string SambaServer::UnknownRecordLayout(const std::string& sharedFolder) const {
    const std::string name = "LAYOUT.PRB";
    const std::string host = sharedFolder + "/" + name;
    std::ofstream(host) << "probe";
    // Setting the attribute through the server makes smbd itself write the record that is read
    // back from the host file.
    Client("setmode " + name + " +a");
    char value[256];
    ssize_t got = getxattr(host.c_str(), "user.DOSATTRIB", value, sizeof value);
    std::filesystem::remove(host);
    if (got < 0)
        return "Samba stored no user.DOSATTRIB record";
    // From the layout: an empty text (one zero), a pad byte, the version 5
    // at 2 and again at 4, its fields at 8: valid flags, attributes,
    // creation time; 24 bytes in all.
    std::string bytes(value, static_cast<size_t>(got));
    auto byte = [&](size_t i) { return static_cast<uint8_t>(bytes[i]); };
    // The size is tested first, so the short circuit keeps every index in range. Byte 1, the pad,
    // is not compared; byte 12 is the low byte of the attributes, where archive is 0x20.
    bool known = bytes.size() == 24 && byte(0) == 0 && byte(2) == 5 && byte(3) == 0 &&
                 byte(4) == 5 && byte(5) == 0 && (byte(8) & 0x01) && byte(12) == 0x20;
    if (known)
        return "";
    std::string dump;
    char hex[4];
    for (size_t i = 0; i < bytes.size(); ++i) {
        std::snprintf(hex, sizeof hex, "%02x ", byte(i));
        dump += hex;
    }
    return "Samba stores a record of a layout these tests do not know: " + dump;
}
