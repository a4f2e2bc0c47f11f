// TamRenovaPack serve DIR [--port N]: serves a server folder over HTTP on
// 127.0.0.1, for trying an update cycle on one machine.
//
// A plain static file server (cpp-httplib): GET and HEAD of the files below
// DIR with status 200 and a Content-Length, 404 for anything else (".."
// segments included). Prints the base URL on its first line, then one line per
// request. Port 0 (the default) takes any free port. Runs until the process is
// ended. Tool code: no exception leaves RunServe.
#include <httplib.h>

#include <filesystem>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "tools/ToolCommand.h"

namespace {

const char* const kServeUsage = "TamRenovaPack serve DIR [--port N]";

bool ParsePort(const std::string& strText, int& nPort) {
    if (strText.empty() || strText.size() > 5) return false;
    for (char c : strText) {
        if (c < '0' || c > '9') return false;
    }
    nPort = std::stoi(strText);
    return nPort <= 65535;
}

int RunServe(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    try {
        std::string strDir;
        int nPort = 0;
        for (std::size_t i = 0; i < args.size(); ++i) {
            if (args[i] == "--port" && i + 1 < args.size()) {
                if (!ParsePort(args[++i], nPort)) {
                    err << "TamRenovaPack serve: not a port: " << args[i] << "\n";
                    return 2;
                }
            } else if (strDir.empty() && !args[i].empty() && args[i][0] != '-') {
                strDir = args[i];
            } else {
                err << "usage: " << kServeUsage << "\n";
                return 2;
            }
        }
        if (strDir.empty()) {
            err << "usage: " << kServeUsage << "\n";
            return 2;
        }
        std::error_code ec;
        if (!std::filesystem::is_directory(strDir, ec)) {
            err << "TamRenovaPack serve: not a folder: " << strDir << "\n";
            return 1;
        }

        httplib::Server server;
        server.set_file_extension_and_mimetype_mapping("zgz", "application/octet-stream");
        if (!server.set_mount_point("/", strDir)) {
            err << "TamRenovaPack serve: cannot serve " << strDir << "\n";
            return 1;
        }
        std::mutex outMutex;
        server.set_logger([&](const httplib::Request& req, const httplib::Response& res) {
            std::lock_guard<std::mutex> lock(outMutex);
            out << req.method << " " << req.path << " " << res.status << " (" << res.body.size()
                << " bytes)" << std::endl;
        });

        const char* const pszHost = "127.0.0.1";
        if (nPort == 0) {
            nPort = server.bind_to_any_port(pszHost);
        } else if (!server.bind_to_port(pszHost, nPort)) {
            nPort = -1;
        }
        if (nPort <= 0) {
            err << "TamRenovaPack serve: cannot listen on " << pszHost << "\n";
            return 1;
        }
        {
            std::lock_guard<std::mutex> lock(outMutex);
            out << "Serving " << std::filesystem::absolute(strDir, ec).string() << " at http://"
                << pszHost << ":" << nPort << std::endl;
        }
        return server.listen_after_bind() ? 0 : 1;
    } catch (const std::exception& e) {
        err << "TamRenovaPack serve: " << e.what() << "\n";
        return 1;
    } catch (...) {
        err << "TamRenovaPack serve: failed\n";
        return 1;
    }
}

const CToolCommandRegistration g_serve({"serve", kServeUsage, &RunServe});

}  // namespace
