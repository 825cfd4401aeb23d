// YoutubeHelper.h - the video-sharing site's sign-in and resumable upload protocol.
//
// One CYouTubeHelper serves one task: it signs in and keeps the token, opens or
// resumes an upload session with the video's Atom entry, starts the PUT whose
// body the worker writes chunk by chunk, and reads the player link at the end.
#pragma once

#include "HttpHandler.h"
#include "UploadSettings.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct VideoMetaData {
    std::wstring Title;
    std::wstring Description;
    std::wstring Keywords;
    std::wstring Category;
    uint8_t Private = 0;
};

// Resume information of one task.
struct UploadInfo {
    std::wstring userName; // site user name of the sign-in
    std::wstring filePath;
    uint32_t fileSize = 0;
    uint8_t complete = 0;  // the site holds the whole file
    std::wstring host;     // upload address host (without port)
    std::wstring url;      // upload address path with its query
    uint16_t port = 0;     // 0: the scheme's default
    bool secure = false;   // https upload address
};

// An absolute upload address split into its parts; false when it is not
// "http://host[:port]/path" or "https://host[:port]/path".
bool ParseUploadAddress(const std::wstring& address, std::wstring& host, uint16_t& port, bool& secure,
                        std::wstring& path);

// Replaces & < > ' " by their entities (& first).
std::string EscapeXml(const std::string& text);
// application/x-www-form-urlencoded form of the value's UTF-8 bytes.
std::string FormUrlEncode(const std::wstring& value);
// Decodes the five predefined XML entities.
std::string UnescapeXml(const std::string& text);

class CYouTubeHelper {
public:
    static const size_t kLineChars = 1024;    // sign-in body and the two secret header lines
    static const size_t kMetaDataBytes = 8192; // the Atom entry

    CYouTubeHelper(HttpHandler* http, const std::wstring& appName, const std::wstring& developerKey,
                   const SiteEndpoints& site);
    ~CYouTubeHelper();
    CYouTubeHelper(const CYouTubeHelper&) = delete;
    CYouTubeHelper& operator=(const CYouTubeHelper&) = delete;

    int Login(const std::wstring& user, const std::wstring& password);
    int StartRequest_(const VideoMetaData& meta, uint32_t& startPos, const std::wstring& filePath, uint32_t fileSize);
    int SendData(const void* data, uint32_t count);
    int EndRequest_();

    const std::string& PlayerUrl() const { return m_playerUrl; }
    // The last start request found the whole file already on the site.
    bool UploadComplete() const { return m_pUploadInfo && m_pUploadInfo->complete; }
    bool SignedIn() const { return m_signedIn != 0; }
    const std::wstring& SiteUserName() const { return m_userName; }

    static std::string MakeMetaDataXml(const VideoMetaData& meta);
    static std::wstring MakeLoginBody(const std::wstring& user, const std::wstring& password, const std::wstring& app);
    static std::wstring MakeSlugHeader(const std::wstring& filePath);
    // Player link in a reply; empty when there is none.
    static std::string GetPlayerUrl(const char* lpBuf, int nBytes);
    int GetAuthTokenFromData(const char* data, int length);

    // What each operation writes to the log for the step of a request that failed.
    struct RequestTexts {
        const wchar_t* start;
        const wchar_t* header;  // may take the system error as %d
        const wchar_t* send;
        const wchar_t* data;
        const wchar_t* end;
        const wchar_t* status;
    };

private:
    int GetUploadUrlFromYouTube(const VideoMetaData& meta, const std::wstring& filePath, std::wstring& location);
    // The text with the token and the developer key blanked out, for the log.
    std::wstring Redact(const std::wstring& text) const;
    int GetUploadRange(uint32_t& startPos);
    std::wstring UploadHostHeader() const;
    // The PUT to the upload address of the task.
    HttpRequestInfo UploadRequest() const;
    // Starts the request with its header lines, sends its body (none when body is null)
    // and ends it: the site's status code, or -1 once the step that failed is logged with
    // the operation's text under the operation's name. The caller reads the answer and
    // closes the request.
    int Exchange(const char* function, const RequestTexts& texts, HttpRequestInfo info,
                 const std::wstring& headers, const void* body, uint32_t size);

    std::wstring m_appName;
    std::wstring m_developerKey;
    int32_t m_signedIn = 0;
    std::wstring m_token;    // never logged or traced
    std::wstring m_userName;
    HttpHandler* m_http;     // not owned
    std::string m_playerUrl;
    std::unique_ptr<UploadInfo> m_pUploadInfo;
    SiteEndpoints m_site;
    std::vector<char> m_reply; // HttpHandler::kRespBufferSize bytes
};
