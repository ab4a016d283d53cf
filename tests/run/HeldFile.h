#pragma once
// Another program of the machine holding a file open: a host `sleep`
// started with the file open on its standard input, as the user the tool
// runs as (nobody, when the tests run as root), so the tool's census of
// running programs sees it. Release() ends the program, as a person closes
// an application; the destructor does it too.

#include <string>
#include <sys/types.h>

class HeldFile {
  public:
    explicit HeldFile(const std::string& hostPath);
    ~HeldFile();
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;

    bool Holding() const { return holder_ > 0; }
    void Release();

  private:
    pid_t holder_ = -1;
};
