/*
 * Speaks the video site's upload protocol over a borrowed HttpHandler. Login comes first, because
 * its token goes into the request that opens an upload session. StartRequest_ then opens or
 * resumes a session, SendData passes the file's bytes, and EndRequest_ reads the verdict and the
 * player link. Short requests share Exchange, answers land in the one buffer m_reply, and
 * m_pUploadInfo remembers the session so that a retry can go on where the last attempt stopped.
 */
#include "YoutubeHelper.h"

#include "UploadLog.h"
#include "Utilities.h"

#include <cstring>

namespace {

const wchar_t kLoginPath[] = L"/youtube/accounts/ClientLogin";
const wchar_t kUploadPath[] = L"/resumable/feeds/api/users/default/uploads";
const char kAtomNs[] = "http://www.w3.org/2005/Atom";
const char kMediaNs[] = "http://search.yahoo.com/mrss/";
const char kSiteNs[] = "http://schemas.videosite.example/2007";
const char kCategoryScheme[] = "http://schemas.videosite.example/2007/categories.cat";
const char kPlayerMarker[] = "media:player url='";

void ReplaceAll(std::string& text, const std::string& from, const std::string& to)
{
    // The search goes on behind the inserted text; otherwise replacing "&" by "&amp;" would find
    // its own "&" forever.
    for (size_t pos = text.find(from); pos != std::string::npos; pos = text.find(from, pos + to.size()))
        text.replace(pos, from.size(), to);
}

bool HasControlCharacters(const std::wstring& text)
{
    // Covers CR and LF, which would end a header line early, along with the other characters below
    // the blank and DEL.
    for (wchar_t c : text)
        if (c < L' ' || c == 0x7F)
            return true;
    return false;
}

bool StartsWithNoCase(const std::wstring& text, const wchar_t* prefix)
{
    size_t n = wcslen(prefix);
    if (text.size() < n)
        return false;
    // Only text is folded to lower case, so prefix has to be given in lower case.
    for (size_t i = 0; i < n; ++i)
        if (towlower(text[i]) != prefix[i])
            return false;
    return true;
}

void WipeString(std::string& text)
{
    if (!text.empty())
        SecureZeroMemory(text.data(), text.size());
    text.clear();
}

void WipeString(std::wstring& text)
{
    if (!text.empty())
        SecureZeroMemory(text.data(), text.size() * sizeof(wchar_t));
    text.clear();
}

// What follows the first key at or after pos up to the end of its line, without a CR; pos
// then is that line's end. False when key is not there.
bool FindLineValue(const std::string& text, const char* key, size_t& pos, std::string& value)
{
    // The key is found anywhere in a line, not just at its start. In "Auth=abc\r\n" the value is
    // "abc".
    size_t at = text.find(key, pos);
    if (at == std::string::npos)
        return false;
    size_t start = at + strlen(key);
    size_t lineEnd = text.find('\n', start);
    if (lineEnd == std::string::npos)
        lineEnd = text.size();
    value = text.substr(start, lineEnd - start);
    if (!value.empty() && value.back() == '\r')
        value.pop_back();
    // The next search starts behind this line, so a caller must ask for keys in the order in which
    // they stand in the text.
    pos = lineEnd;
    return true;
}

} // namespace

bool ParseUploadAddress(const std::wstring& address, std::wstring& host, uint16_t& port, bool& secure,
                        std::wstring& path)
{
    size_t prefix = 0;
    if (StartsWithNoCase(address, L"http://")) {
        prefix = 7;
        secure = false;
    } else if (StartsWithNoCase(address, L"https://")) {
        prefix = 8;
        secure = true;
    } else {
        return false;
    }
    // The slash that begins the path is required; an address of scheme and host alone is refused.
    size_t slash = address.find(L'/', prefix);
    if (slash == std::wstring::npos)
        return false;
    std::wstring authority = address.substr(prefix, slash - prefix);
    path = address.substr(slash);
    // 0 stands for an address that names no port.
    port = 0;
    // With an '@' the text before it would be user data and not the host. Control characters are
    // looked for in the whole address, path included.
    if (authority.find_first_of(L"@\\ ") != std::wstring::npos || HasControlCharacters(address))
        return false;
    size_t colon = authority.find(L':');
    if (colon != std::wstring::npos) {
        uint16_t value = 0;
        // An explicit port 0 is refused, since it would read as "none given".
        if (!ParsePortNumber(authority.substr(colon + 1), value) || value == 0)
            return false;
        authority.erase(colon);
        port = value;
    }
    host = authority;
    return true;
}

std::string EscapeXml(const std::string& text)
{
    std::string out = text;
    // The ampersand has to go first: done later, it would turn the "&lt;" made from "<" into
    // "&amp;lt;".
    ReplaceAll(out, "&", "&amp;");
    ReplaceAll(out, "<", "&lt;");
    ReplaceAll(out, ">", "&gt;");
    ReplaceAll(out, "'", "&apos;");
    ReplaceAll(out, "\"", "&quot;");
    return out;
}

std::string UnescapeXml(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    static const struct {
        const char* entity;
        char c;
    } entities[] = { { "&amp;", '&' }, { "&lt;", '<' }, { "&gt;", '>' }, { "&apos;", '\'' }, { "&quot;", '"' } };
    // A single pass, so the result of one replacement is not decoded again: "&amp;lt;" becomes
    // "&lt;" and not "<".
    for (size_t i = 0; i < text.size();) {
        bool replaced = false;
        if (text[i] == '&') {
            for (const auto& e : entities) {
                size_t n = std::strlen(e.entity);
                if (text.compare(i, n, e.entity) == 0) {
                    out += e.c;
                    i += n;
                    replaced = true;
                    break;
                }
            }
        }
        // A lone "&" or an entity outside the table is copied as it stands.
        if (!replaced)
            out += text[i++];
    }
    return out;
}

std::string FormUrlEncode(const std::wstring& value)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string bytes = Utf16ToUtf8(value);
    std::string out;
    // Three characters per byte is the longest case, so the output never has to be moved while it
    // grows.
    out.reserve(bytes.size() * 3);
    for (unsigned char c : bytes) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '*' || c == '-' ||
            c == '.' || c == '_') {
            out += static_cast<char>(c);
        } else if (c == ' ') {
            out += '+';
        } else {
            // The high and low half of the byte pick one digit each: '&' is 0x26 and becomes
            // "%26". A character beyond ASCII yields one such group per UTF-8 byte, so U+00E9
            // becomes "%C3%A9".
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    WipeString(bytes);
    return out;
}

// ---------------------------------------------------------------------------

CYouTubeHelper::CYouTubeHelper(HttpHandler* http, const std::wstring& appName, const std::wstring& developerKey,
                               const SiteEndpoints& site)
    : m_appName(appName)
    , m_developerKey(developerKey)
    , m_http(http)
    , m_site(site)
    , m_reply(HttpHandler::kRespBufferSize, '\0')
{
}

std::wstring CYouTubeHelper::MakeLoginBody(const std::wstring& user, const std::wstring& password,
                                           const std::wstring& app)
{
    // The values are encoded before they are joined, so an "&" or "=" in a password cannot begin a
    // new field.
    std::string body = "Email=" + FormUrlEncode(user) + "&Passwd=" + FormUrlEncode(password) +
                       "&service=youtube&source=" + FormUrlEncode(app);
    std::wstring wide(body.begin(), body.end()); // the encoded form is plain ASCII
    WipeString(body);
    return wide;
}

std::wstring CYouTubeHelper::MakeSlugHeader(const std::wstring& filePath)
{
    // Only the file name goes to the site: "C:\clips\a.mp4" gives "Slug: a.mp4".
    size_t slash = filePath.find_last_of(L'\\');
    return L"Slug: " + (slash == std::wstring::npos ? filePath : filePath.substr(slash + 1));
}

// Host text is converted to UTF-8 and then escaped, so markup characters in a title or keyword
// cannot alter the document's structure.
std::string CYouTubeHelper::MakeMetaDataXml(const VideoMetaData& meta)
{
    std::string xml = "<?xml version='1.0' encoding='UTF-8'?>";
    xml += std::string("<entry xmlns='") + kAtomNs + "' xmlns:media='" + kMediaNs + "' xmlns:yt='" + kSiteNs + "'>";
    xml += "<media:group>";
    xml += "<media:title type='plain'>" + EscapeXml(Utf16ToUtf8(meta.Title)) + "</media:title>";
    xml += "<media:description type='plain'>" + EscapeXml(Utf16ToUtf8(meta.Description)) + "</media:description>";
    xml += std::string("<media:category scheme='") + kCategoryScheme + "'>" + EscapeXml(Utf16ToUtf8(meta.Category)) +
           "</media:category>";
    xml += "<media:keywords>" + EscapeXml(Utf16ToUtf8(meta.Keywords)) + "</media:keywords>";
    // The presence of the element makes the video private; it has no value, and a public video
    // simply lacks it.
    if (meta.Private)
        xml += "<yt:private/>";
    xml += "</media:group></entry>";
    return xml;
}

// Works on nBytes characters and needs no terminator. An empty result means that no link was
// found; the callers still count the upload as done.
std::string CYouTubeHelper::GetPlayerUrl(const char* lpBuf, int nBytes)
{
    if (!UPV_CHECK(lpBuf != NULL) || !UPV_CHECK(nBytes > 0))
        return std::string();
    std::string text(lpBuf, static_cast<size_t>(nBytes));
    size_t marker = text.find(kPlayerMarker);
    if (marker == std::string::npos) {
        UPV_LOG(L"Can't find url.");
        return std::string();
    }
    // The marker includes the opening quote, so the link runs from here to the next single quote.
    size_t start = marker + std::strlen(kPlayerMarker);
    size_t end = text.find('\'', start);
    if (end == std::string::npos) {
        UPV_LOG(L"");
        return std::string();
    }
    // The link is an XML attribute value: "&amp;" in it stands for "&".
    return UnescapeXml(text.substr(start, end - start));
}

// Takes the token and the user name out of the sign-in answer. m_token changes only after all
// checks have passed, so a failure leaves an earlier token in place.
int CYouTubeHelper::GetAuthTokenFromData(const char* data, int length)
{
    if (data == nullptr || length <= 0)
        return -1;
    std::string text(data, static_cast<size_t>(length));
    std::string token, name;
    size_t lineEnd = 0;
    if (!FindLineValue(text, "Auth=", lineEnd, token)) {
        UPV_LOG(L"Failed to get token from response.");
        return -1;
    }
    // The search continues from the end of the token's line, so the user name has to follow the
    // token in the answer.
    if (!FindLineValue(text, "YouTubeUser=", lineEnd, name)) {
        WipeString(token);
        WipeString(text);
        UPV_LOG(L"Failed to get YouTube user name from response.\r\n");
        return -1;
    }
    WipeString(text);

    std::wstring wideToken = AnsiToUtf16(token);
    WipeString(token);
    // The token goes into a header line; refuse anything that could break out of it.
    if (wideToken.empty() || HasControlCharacters(wideToken)) {
        WipeString(wideToken);
        UPV_LOG(L"Failed to get token from response.");
        return -1;
    }
    // The old token is overwritten first, as assigning a new one could leave its characters behind
    // in memory.
    WipeString(m_token);
    m_token = wideToken;
    WipeString(wideToken);
    m_userName = AnsiToUtf16(name);
    m_signedIn = 1;
    return 0;
}

// Replaces the token and the developer key by "***" in text meant for the log.
std::wstring CYouTubeHelper::Redact(const std::wstring& text) const
{
    std::wstring out = text;
    for (const std::wstring* secret : { &m_token, &m_developerKey }) {
        // A very short secret would match unrelated text, and an empty one would match at each
        // position and keep the loop running forever.
        if (secret->size() < 4)
            continue;
        for (size_t pos = out.find(*secret); pos != std::wstring::npos; pos = out.find(*secret, pos + 3))
            out.replace(pos, secret->size(), L"***");
    }
    return out;
}

std::wstring CYouTubeHelper::UploadHostHeader() const
{
    // Secure sessions with port 0 or 443 send the bare host name; port 8443 gives "host:8443".
    uint16_t defaultPort = m_site.UploadSecure ? INTERNET_DEFAULT_HTTPS_PORT : INTERNET_DEFAULT_HTTP_PORT;
    if (m_site.UploadPort == 0 || m_site.UploadPort == defaultPort)
        return m_site.UploadHost;
    // The port belongs in Host; the explicit header would otherwise drop it.
    return m_site.UploadHost + L":" + std::to_wstring(m_site.UploadPort);
}

CYouTubeHelper::~CYouTubeHelper()
{
    // The handler is not touched here; it belongs to the caller and outlives this object.
    WipeString(m_token);
    WipeString(m_developerKey);
}

// Aims at the address the site gave for the session, not at the configured upload host.
// m_pUploadInfo must exist, which StartRequest_ sees to.
HttpRequestInfo CYouTubeHelper::UploadRequest() const
{
    HttpRequestInfo info;
    info.Server = m_pUploadInfo->host;
    info.Object = m_pUploadInfo->url;
    info.Verb = L"PUT";
    info.Secure = m_pUploadInfo->secure;
    info.Port = m_pUploadInfo->port;
    return info;
}

namespace {

// One set of log texts for the sign-in and one for the session requests, in the order of
// Exchange's steps. Exchange passes the last error along with each text, but only the sign-in
// header text has a place for it.
const CYouTubeHelper::RequestTexts kSignInTexts = {
    L"Start http request failed.", L"AddHttpRequestHeader failed: [%d]",
    L"Send http request failed.",  L"Send http request data failed.",
    L"End http request failed.",   L"GetHttpRespStatusCode failed."};
const CYouTubeHelper::RequestTexts kSessionTexts = {
    L"StartHttpRequest() failed.",  L"AddHttpRequestHeader failed.", L"SendHttpRequest failed.",
    L"SendHttpRequestData failed.", L"EndHttpRequest failed.",       L"GetRequestStatusCode Failed."};

}  // namespace

// Carries out one complete request and returns the HTTP status, or -1 after logging the step that
// failed under the caller's function name. The request stays open in both cases, so that the
// caller can read the answer; the caller then has to call CloseRequest.
int CYouTubeHelper::Exchange(const char* function, const RequestTexts& texts, HttpRequestInfo info,
                             const std::wstring& headers, const void* body, uint32_t size)
{
    auto failed = [&](const wchar_t* text) {
        UpvLogLine(__FILE__, __LINE__, function, text, static_cast<int>(GetLastError()));
        return -1;
    };
    if (m_http->StartHttpRequest(info) != 0)
        return failed(texts.start);
    if (!m_http->AddHttpRequestHeader(headers))
        return failed(texts.header);
    // The body's size is announced before the body itself is sent.
    if (m_http->SendHttpRequest(size) != 0)
        return failed(texts.send);
    // A null body skips this step, as in GetUploadRange, which sends headers only.
    if (body && m_http->SendHttpRequestData(body, size) < 0)
        return failed(texts.data);
    if (m_http->EndHttpRequest() != 0)
        return failed(texts.end);
    int code = m_http->GetHttpRespStatusCode();
    if (code < 0)
        return failed(texts.status);
    UPV_TRACE(L"HTTP Resp Status Code = %u", static_cast<unsigned>(code));
    return code;
}

// Signs in and keeps the token for the later session request. Returns 0 only when the answer was
// 200 and held both the token and the user name.
int CYouTubeHelper::Login(const std::wstring& user, const std::wstring& password)
{
    HttpRequestInfo info;
    info.Server = m_site.LoginHost;
    info.Object = kLoginPath;
    info.Verb = L"POST";
    info.Secure = true; // the password never travels in clear
    info.Port = m_site.LoginPort;

    std::wstring body = MakeLoginBody(user, password, m_appName);
    // The limit applies to the encoded body, where one character of the password can take three or
    // more.
    if (body.size() > kLineChars - 1) {
        WipeString(body);
        UPV_LOG(L"Login body too long.[%u characters]", static_cast<unsigned>(kLineChars - 1));
        return -1;
    }
    std::string bytes(body.begin(), body.end());
    WipeString(body);

    int result = -1;
    int code =
        Exchange(__PRETTY_FUNCTION__, kSignInTexts, info, L"Content-Type:application/x-www-form-urlencoded",
                 bytes.data(), static_cast<uint32_t>(bytes.size()));
    // A negative code was already logged by Exchange, so the branch for other answers begins at 0.
    if (code == 200) {
        int n = m_http->ReadHttpRespData(m_reply.data());
        if (n < 0) {
            UPV_LOG(L"ReadHttpRespData failed.");
        } else if (n == 0) {
            UPV_LOG(L"Invalid receive length[%d]", n);
        } else if (GetAuthTokenFromData(m_reply.data(), n) != 0) {
            UPV_LOG(L"GetAuthTokenFromData failed.");
        } else {
            result = 0;
        }
        SecureZeroMemory(m_reply.data(), m_reply.size());  // held the token
    } else if (code >= 0) {
        UPV_LOG(L"Failed.");
    }
    // Holds the encoded password and is needed until the exchange is over.
    WipeString(bytes);
    m_http->CloseRequest();
    return result;
}

// Opens an upload session: it posts the video's description and receives in location the address
// to which the file is then sent. The token from Login must be there already.
int CYouTubeHelper::GetUploadUrlFromYouTube(const VideoMetaData& meta, const std::wstring& filePath,
                                            std::wstring& location)
{
    HttpRequestInfo info;
    info.Server = m_site.UploadHost;
    info.Object = kUploadPath;
    info.Verb = L"POST";
    info.Secure = m_site.UploadSecure;
    info.Port = m_site.UploadPort;

    std::string xml = MakeMetaDataXml(meta);
    size_t metaDataSize = xml.size();
    if (!UPV_CHECK(metaDataSize > 0))
        return -1;
    if (metaDataSize > kMetaDataBytes - 1) {
        UPV_LOG(L"Video meta data too long.[%u bytes]", static_cast<unsigned>(metaDataSize));
        return -1;
    }
    std::wstring authLine = L"Authorization: GoogleLogin auth=" + m_token;
    std::wstring keyLine = L"X-GData-Key: key=" + m_developerKey;
    // The headers are measured before the request starts, and the lines holding secrets are wiped
    // on each way out from here on.
    if (authLine.size() > kLineChars - 1 || keyLine.size() > kLineChars - 1) {
        WipeString(authLine);
        WipeString(keyLine);
        UPV_LOG(L"Authorization header too long.");
        return -1;
    }
    // The key comes from the host or the settings file, and a line break in it would add header
    // lines of its own. The token was checked the same way when it was stored.
    if (HasControlCharacters(m_developerKey)) {
        WipeString(authLine);
        WipeString(keyLine);
        UPV_LOG(L"Invalid developer key.");
        return -1;
    }
    UPV_TRACEA("Video Meta Data XML:\n%s\n", xml.c_str());

    std::wstring headers = L"Host: " + UploadHostHeader() + L"\r\n" + authLine + L"\r\nGData-Version: 2\r\n" +
                           keyLine + L"\r\nContent-Type: application/atom+xml; charset=UTF-8\r\n" +
                           MakeSlugHeader(filePath);
    WipeString(authLine);
    WipeString(keyLine);

    int result = -1;
    int code = Exchange(__PRETTY_FUNCTION__, kSessionTexts, info, headers, xml.data(),
                        static_cast<uint32_t>(metaDataSize));
    if (code == 200) {
        // The session's address comes in a response header; the body is not read in this case.
        if (m_http->QueryHttpRespHeader(location) != 0)
            UPV_LOG(L"QueryHttpRespLocationHeader failed.");
        else
            result = 0;
    } else if (code >= 0) {
        UPV_LOG(L"HTTP Resp Status Code = %u", static_cast<unsigned>(code));
        int n = m_http->ReadHttpRespData(m_reply.data());
        // The site's answer could repeat what was sent to it, so token and key are masked before
        // it is logged.
        if (n > 0)
            UPV_LOG(L"Response Content:\n %ls", Redact(Utf8ToUtf16(std::string(m_reply.data(), n))).c_str());
        UPV_LOG(L"GetUploadUrlFromYouTube failed.");
    }
    WipeString(headers);
    m_http->CloseRequest();
    return result;
}

// Asks the site how much of the file it holds, with a PUT that has no body. Returns 0 with
// startPos at the first missing byte, or at the file size when the upload is already complete; -1
// sends StartRequest_ to a new session.
int CYouTubeHelper::GetUploadRange(uint32_t& startPos)
{
    UploadInfo& uploadInfo = *m_pUploadInfo;
    if (!UPV_CHECK(uploadInfo.host.size() > 0) || !UPV_CHECK(uploadInfo.url.size() > 0))
        return -1;

    int result = -1;
    int code = Exchange(__PRETTY_FUNCTION__, kSessionTexts, UploadRequest(), L"Content-Range: bytes */*",
                        nullptr, 0);
    if (code == 201) {
        startPos = uploadInfo.fileSize;
        // Tells StartRequest_ to open no further request and EndRequest_ to expect none.
        uploadInfo.complete = 1;
        int n = m_http->ReadHttpRespData(m_reply.data());
        if (n > 0) {
            UPV_TRACEA("Response Content:\n %s", m_reply.data());
            // The site's answer for a finished upload carries the link.
            m_playerUrl = GetPlayerUrl(m_reply.data(), n);
        }
        result = 0;
    } else if (code == 308) {
        std::wstring range;
        // An answer without the range header counts as a failure, although the session may still
        // exist.
        if (m_http->QueryHttpRespHeader(L"range", range) != 0) {
            UPV_LOG(L"GetUploadRange failed. Error Code: [%d].", code);
        } else {
            UPV_TRACE(L"get range header[%ls]", range.c_str());
            size_t dash = range.find(L'-');
            // The number after the dash is the last byte held, counted from 0. "0-32767" gives
            // 32767, and the upload goes on at 32768. Without a dash the position is the end of
            // the text, no digit is read, and the range is refused.
            size_t pos = dash == std::wstring::npos ? range.size() : dash + 1;
            unsigned long long last = 0;
            size_t digits = 0;
            // Eleven digits are more than a 32-bit position needs and far too few to overflow the
            // 64-bit sum.
            while (pos < range.size() && range[pos] >= L'0' && range[pos] <= L'9' && digits < 11) {
                last = last * 10 + static_cast<unsigned>(range[pos] - L'0');
                ++pos;
                ++digits;
            }
            // The next position has to fit into 32 bits: a last byte of 4294967294 is still
            // accepted, 4294967295 is not.
            if (digits == 0 || last + 1 > 0xFFFFFFFFull) {
                UPV_LOG(L"GetUploadRange failed. Error Code: [%d].", code);
            } else {
                startPos = static_cast<uint32_t>(last + 1);
                UPV_TRACE(L"get upload resume position %u", static_cast<unsigned>(startPos));
                result = 0;
            }
        }
    } else if (code >= 0) {
        UPV_LOG(L"GetUploadRange failed. Error Code: [%d].", code);
    }
    m_http->CloseRequest();
    return result;
}

// Prepares the request that takes the file's bytes and sets startPos to the first byte to send.
// After 0 the request is open for SendData, unless the site already holds the whole file.
int CYouTubeHelper::StartRequest_(const VideoMetaData& meta, uint32_t& startPos, const std::wstring& filePath,
                                  uint32_t fileSize)
{
    if (!m_pUploadInfo)
        m_pUploadInfo.reset(new (std::nothrow) UploadInfo());
    if (!UPV_CHECK(m_pUploadInfo.get() != NULL))
        return -1;
    startPos = 0;
    UploadInfo& uploadInfo = *m_pUploadInfo;

    bool resumed = false;
    // A session is resumed only for the same user, path and size, and only if an address was
    // stored. Otherwise the bytes of two files could be mixed.
    if (uploadInfo.userName == m_userName && uploadInfo.filePath == filePath && uploadInfo.fileSize == fileSize &&
        !uploadInfo.host.empty() && !uploadInfo.url.empty()) {
        if (GetUploadRange(startPos) == 0)
            resumed = true;
        else
            startPos = 0;
    }

    if (!resumed) {
        // Resets the address and the complete mark too. If a step below fails, host and url stay
        // empty, and the next attempt opens a new session instead of resuming this one.
        uploadInfo = UploadInfo();
        uploadInfo.userName = m_userName;
        uploadInfo.filePath = filePath;
        uploadInfo.fileSize = fileSize;
        std::wstring location;
        if (GetUploadUrlFromYouTube(meta, filePath, location) != 0)
            return -1;
        std::wstring host, url;
        uint16_t port = 0;
        bool secure = false;
        if (!ParseUploadAddress(location, host, port, secure, url)) {
            UPV_LOG(L"Invalid upload address.[%ls]", location.c_str());
            return -1;
        }
        if (!UPV_CHECK(host.size() > 0) || !UPV_CHECK(url.size() > 0))
            return -1;
        uploadInfo.host = host;
        uploadInfo.url = url;
        uploadInfo.port = port;
        uploadInfo.secure = secure;
    }

    // Nothing is left to send; EndRequest_ finishes with what the site answered.
    if (uploadInfo.complete)
        return 0;

    HttpRequestInfo info = UploadRequest();
    if (m_http->StartHttpRequest(info) != 0) {
        UPV_LOG(L"StartHttpRequest() failed.");
        return -1;
    }
    bool ok = m_http->AddHttpRequestHeader(L"Content-Type: application/octet-stream") != FALSE;
    // A new upload goes without a range. Resuming a file of 70000 bytes at 32768 sends "bytes
    // 32768-69999/70000"; the end is inclusive, hence fileSize - 1.
    if (ok && startPos != 0) {
        UPV_TRACE(L"Resuming a upload from %u/%u.", static_cast<unsigned>(startPos), static_cast<unsigned>(fileSize));
        std::wstring range = L"Content-Range: bytes " + std::to_wstring(startPos) + L"-" +
                             std::to_wstring(fileSize - 1) + L"/" + std::to_wstring(fileSize);
        ok = m_http->AddHttpRequestHeader(range) != FALSE;
    }
    if (!ok) {
        UPV_LOG(L"AddHttpRequestHeader failed.");
        m_http->CloseRequest();
        return -1;
    }
    // Announces only what is left, 37232 bytes in that example. The caller must send exactly this
    // many.
    if (m_http->SendHttpRequest(fileSize - startPos) != 0) {
        UPV_LOG(L"SendHttpRequest failed.");
        m_http->CloseRequest();
        return -1;
    }
    return 0;
}

// Passes one block to the open request. A failure closes the request, so the caller has to begin
// again with StartRequest_ and not repeat the block.
int CYouTubeHelper::SendData(const void* data, uint32_t count)
{
    int result = m_http->SendHttpRequestData(data, count);
    if (result < 0) {
        UPV_TRACE(L"SendHttpRequestData failed.");
        m_http->CloseRequest();
    }
    return result;
}

int CYouTubeHelper::EndRequest_()
{
    // In this case StartRequest_ opened no request, and GetUploadRange has already taken the link
    // from the site's answer.
    if (UploadComplete()) {
        UPV_TRACE(L"The site holds the whole file already.");
        return 0;
    }
    UPV_TRACE(L"Finish Uploading Video File To YouTube.");
    int result = -1;
    if (m_http->EndHttpRequest() == 0) {
        int code = m_http->GetHttpRespStatusCode();
        UPV_TRACE(L"HTTP Resp Status Code = %u", static_cast<unsigned>(code));
        // Only 201 confirms that the site created the video; another status makes the caller try
        // again, even though all bytes were sent.
        if (code == 201) {
            int n = m_http->ReadHttpRespData(m_reply.data());
            if (n > 0) {
                UPV_TRACEA("Upload Resp :\n%s", m_reply.data());
                // An answer without a link leaves m_playerUrl empty but does not turn success into
                // failure.
                m_playerUrl = GetPlayerUrl(m_reply.data(), n);
                UPV_TRACEA("Player url: %s", m_playerUrl.c_str());
            }
            result = 0;
        } else {
            UPV_LOG(L"The uploading finished but not file created in server.");
        }
    }
    // Closed on success and failure alike, so that a retry starts from a handler without an open
    // request.
    m_http->CloseRequest();
    return result;
}
