// pipe-relay: starts a program with a Windows pipe as its standard input and
// copies our own standard input into that pipe. Test-only.
//
//   pipe-relay.exe PROGRAM [ARGS...]
//
// Why: under wine, a program whose standard input is a Linux pipe cannot peek
// it (PeekNamedPipe fails whatever the pipe holds), so a test harness on Linux
// could never exercise the engine's pipe polling. A Windows GUI hands the
// engine an anonymous Win32 pipe; this does the same between the harness and
// the engine. Standard output and error are passed through untouched, and the
// relay ends with the program's exit status.
#include <windows.h>


namespace {

struct Copy {
    HANDLE from;
    HANDLE to;
};

// Runs on its own thread: a read from our standard input may block for as long
// as the harness keeps it open, and the relay must still end when the program
// does. Closing the write end is what the program sees as the end of input.
DWORD WINAPI copy_input(void* arg) {
    Copy* copy = static_cast<Copy*>(arg);
    char chunk[4096];
    DWORD got = 0;
    while (ReadFile(copy->from, chunk, sizeof chunk, &got, nullptr) && got > 0) {
        DWORD done = 0;
        while (done < got) {
            DWORD wrote = 0;
            if (!WriteFile(copy->to, chunk + done, got - done, &wrote, nullptr)) {
                CloseHandle(copy->to);  // the program is gone
                return 0;
            }
            done += wrote;
        }
    }
    CloseHandle(copy->to);
    return 0;
}

// Our own command line without its first word: the program and its arguments,
// quoted exactly as the caller quoted them.
char* child_command_line() {
    char* line = GetCommandLineA();
    if (*line == '"') {
        ++line;
        while (*line != '\0' && *line != '"') ++line;
        if (*line == '"') ++line;
    } else {
        while (*line != '\0' && *line != ' ' && *line != '\t') ++line;
    }
    while (*line == ' ' || *line == '\t') ++line;
    return line;
}

// Our standard output or error as an inheritable handle: the program writes
// straight to the harness, and STARTF_USESTDHANDLES passes only inheritable
// handles on.
HANDLE inheritable_std(DWORD which) {
    HANDLE own = GetStdHandle(which), copy = nullptr;
    if (own == nullptr || own == INVALID_HANDLE_VALUE ||
        !DuplicateHandle(GetCurrentProcess(), own, GetCurrentProcess(), &copy, 0, TRUE, DUPLICATE_SAME_ACCESS))
        return own;
    return copy;
}

// One line on standard error, with the system's error code.
void complain(const char* what) {
    const DWORD code = GetLastError();
    char text[160];
    const int length = wsprintfA(text, "pipe-relay: %s (error %lu)\n", what, code);
    DWORD wrote = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), text, DWORD(length), &wrote, nullptr);
}

}  // namespace

int main() {
    char* command = child_command_line();
    if (*command == '\0') {
        complain("usage: pipe-relay.exe PROGRAM [ARGS...]");
        return 2;
    }

    SECURITY_ATTRIBUTES inheritable{};
    inheritable.nLength = sizeof inheritable;
    inheritable.bInheritHandle = TRUE;
    HANDLE read_end = nullptr, write_end = nullptr;
    if (!CreatePipe(&read_end, &write_end, &inheritable, 0)) {
        complain("cannot create the pipe");
        return 2;
    }
    // Only the read end goes to the program: an inherited write end would
    // keep the pipe open after ours is closed, and the end of input would never come.
    SetHandleInformation(write_end, HANDLE_FLAG_INHERIT, 0);

    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = read_end;
    startup.hStdOutput = inheritable_std(STD_OUTPUT_HANDLE);
    startup.hStdError = inheritable_std(STD_ERROR_HANDLE);
    PROCESS_INFORMATION child{};
    if (!CreateProcessA(nullptr, command, nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &child)) {
        complain("cannot start the program");
        return 2;
    }
    CloseHandle(read_end);
    CloseHandle(child.hThread);

    static Copy copy;
    copy.from = GetStdHandle(STD_INPUT_HANDLE);
    copy.to = write_end;
    HANDLE copier = CreateThread(nullptr, 0, copy_input, &copy, 0, nullptr);
    if (copier == nullptr) {
        complain("cannot start the copy thread");
        TerminateProcess(child.hProcess, 2);
        return 2;
    }

    WaitForSingleObject(child.hProcess, INFINITE);
    DWORD status = 2;
    GetExitCodeProcess(child.hProcess, &status);
    // Ends the copy thread too, even while it waits in a read.
    ExitProcess(UINT(status));
}
