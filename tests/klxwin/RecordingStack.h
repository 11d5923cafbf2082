// A stand-in for the stack library's entry points that records every record it is given, as
// bytes, and answers with results the test sets.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "klxwin/KlxWin.h"

struct TRecordedCall {
    std::string Kind;  // "read request", "write request", "read response", ...
    std::vector<std::uint8_t> Bytes;

    template <class R>
    const R& As() const {
        return *reinterpret_cast<const R*>(Bytes.data());
    }
};

class TRecordingStack {
  public:
    static TRecordingStack& Instance() {
        static TRecordingStack stack;
        return stack;
    }

    // Installs the recording table in place of the resolved entry points.
    void Install() {
        Calls.clear();
        RequestResult = 0;
        ResponseResult = 0;
        TKorvelComApi api;
        api.ReadRequest = [](const TReadRequestRecord* r) {
            return Instance().Record("read request", *r, Instance().RequestResult);
        };
        api.WriteRequest = [](const TWriteRequestRecord* r) {
            return Instance().Record("write request", *r, Instance().RequestResult);
        };
        api.ReadResponse = [](const TReadResponseRecord* r) {
            return Instance().Record("read response", *r, Instance().ResponseResult);
        };
        api.WriteResponse = [](const TResponseRecord* r) {
            return Instance().Record("write response", *r, Instance().ResponseResult);
        };
        api.SendResponse = [](const TResponseRecord* r) {
            return Instance().Record("send response", *r, Instance().ResponseResult);
        };
        SetKorvelComApiForTest(api);
    }

    std::vector<TRecordedCall> Calls;
    std::uint32_t RequestResult = 0;
    std::uint32_t ResponseResult = 0;

  private:
    template <class R>
    std::uint32_t Record(const char* kind, const R& record, std::uint32_t result) {
        TRecordedCall call{kind, std::vector<std::uint8_t>(sizeof(R))};
        std::memcpy(call.Bytes.data(), &record, sizeof(R));
        Calls.push_back(std::move(call));
        return result;
    }
};
