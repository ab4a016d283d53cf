#pragma once
// A private Samba server for one test: it shares one host folder as "d" on
// 127.0.0.1 and a free port, with its own smb.conf (attribute records stored,
// extended attributes on, hidden, system and archive not mapped to mode
// bits), runs as a child process in the foreground and is stopped by the
// destructor. smbclient talks to it as a user of its own password list.

#include <string>
#include <sys/types.h>

class SambaServer {
  public:
    // Why no server can run here ("" when one can): Debian's `samba` and
    // `smbclient` missing, or a user other than root.
    static std::string Missing();

    explicit SambaServer(const std::string& sharedFolder);
    ~SambaServer();
    SambaServer(const SambaServer&) = delete;
    SambaServer& operator=(const SambaServer&) = delete;

    // "" once the server answers on its port, else what went wrong.
    const std::string& Problem() const { return problem_; }

    // Why the tests cannot read what this server stores ("" when they
    // can): they know Samba 4.17's record, version 5 with an empty text.
    // It asks the server to mark a probe file in `sharedFolder` archived
    // and looks at the bytes it stored.
    std::string UnknownRecordLayout(const std::string& sharedFolder) const;

    // The output of smbclient running `commands` ("setmode F +h; allinfo F").
    std::string Client(const std::string& commands) const;

  private:
    bool Prepare(const std::string& sharedFolder);
    bool StartOn(int port);
    void Stop();

    std::string folder_; // conf, password list, locks, logs
    std::string conf_;
    int port_ = 0;
    pid_t server_ = -1;
    std::string problem_;
};
