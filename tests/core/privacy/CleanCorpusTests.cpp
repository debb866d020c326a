// Tests that redaction, prompt bodies and identifier fields leave ordinary strings unchanged.
#include "core/privacy/IdentifierAdmission.hpp"
#include "core/privacy/PromptSanitiser.hpp"
#include "core/privacy/Redaction.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

// Ordinary strings from tool output, logs and prompts: no credential, no home directory.
constexpr const char* ordinaryStrings[] = {
    "max_tokens: 4096",
    "promptTokens=1834 completionTokens=212",
    "\"max_tokens\": 8192, \"temperature\": 0.2",
    "token_count: 3",
    "usage: {\"input_tokens\": 12, \"output_tokens\": 40}",
    "password field empty",
    "the password field is empty",
    "Authorization failed for provider x (status 401)",
    "401 Unauthorized: missing API key",
    "Invalid API key provided",
    "rate limit exceeded, retry after 20s",
    "claude-3-5-sonnet-20241022",
    "claude-sonnet-4@20250514",
    "gpt-4o-mini-2024-07-18",
    "llama3.1:8b",
    "qwen2.5-coder:32b-instruct-q4_K_M",
    "anthropic.claude-3-5-sonnet-20240620-v1:0",
    "meta-llama/Llama-3.3-70B-Instruct-Turbo",
    "mistralai/Mixtral-8x7B-Instruct-v0.1",
    "@cf/meta/llama-3-8b-instruct",
    "gemini-2.0-flash-thinking-exp-01-21",
    "deepseek-r1-distill-llama-70b",
    "openrouter/anthropic/claude-3.5-sonnet",
    "ollama",
    "lmstudio",
    "1.4.2",
    "16.4 (16F6)",
    "24A335",
    "Version 15.2 (24C101)",
    "v20.11.1",
    "0.3.14-beta.2",
    "https://api.anthropic.com/v1/messages",
    "https://api.openai.com/v1/chat/completions",
    "http://localhost:5173/@vite/client",
    "https://registry.npmjs.org:443/@types/node",
    "http://127.0.0.1:11434/api/generate",
    "https://github.com/corvantide/agent/issues/42",
    "https://docs.example.com/guide#section-2",
    "https://example.com/search?q=token+limits&page=2",
    "@types/node",
    "@anthropic-ai/sdk",
    "@modelcontextprotocol/server-filesystem",
    "npm install @vitejs/plugin-react@4.2.1",
    "git@github.com:corvantide/agent.git",
    "git clone git@gitlab.com:group/project.git",
    "commit 3f1c9e0a7b5d2c4e6f8a0b1c3d5e7f9a1b3c5d7e",
    "HEAD is now at 4e2a9c1 Fix stream stall",
    "sha256:9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08",
    "6F9619FF-8B86-D011-B42D-00C04FC964FF",
    "request_id=req_01HXYZ",
    "x-request-id: 5b1c2d3e",
    "Content-Type: application/json",
    "Accept: text/event-stream",
    "Connection: keep-alive",
    "HTTP/1.1 200 OK",
    "status=529 overloaded_error",
    "stream_started after 1.24s",
    "keep-alive ping 15",
    "upstream closed the connection after 300.5 seconds",
    "ECONNRESET at TLSWrap.onStreamRead",
    "error: connect ECONNREFUSED 127.0.0.1:8080",
    "TypeError: Cannot read properties of undefined (reading 'map')",
    "at Object.<anonymous> (/opt/app/index.js:10:5)",
    "Traceback (most recent call last):",
    "fatal: not a git repository (or any of the parent directories): .git",
    "make: *** [Makefile:12: all] Error 2",
    "warning: unused variable 'count' [-Wunused-variable]",
    "Compiling SwiftUI view ContentView.swift",
    "xcodebuild -scheme App -configuration Debug build",
    "Build succeeded in 12.3 seconds",
    "Test Suite 'All tests' passed at 2025-01-02 03:04:05.678",
    "2025-01-02T03:04:05Z",
    "2025-01-02T03:04:05.123+01:00",
    "Mon, 02 Jan 2025 03:04:05 GMT",
    "timestamp=2025-01-02T03:04:05Z message=stream session.id=ses_abcdefghijkl",
    "PID 4242 listening on port 8787",
    "lsof -nP -iTCP -sTCP:LISTEN",
    "ps -axo pid,ppid,command",
    "mkdir -p build && cd build",
    "ssh -p 2222 build@ci.example.com",
    "mysql -P 3306 -u root -h db",
    "--password-file ~/.pw is not supported",
    "tokenizer: cl100k_base",
    "the token limit was reached",
    "the token count is 1200",
    "Please summarise this file in three bullet points.",
    "Refactor the function to use async/await.",
    "Why does the build fail with exit code 65?",
    "Explain what keyPath means in Swift.",
    "The secret to good tests is small fixtures.",
    "Use the key path \\Person.name here.",
    "monkey: 3, donkey: 4",
    "primaryKey: id",
    "key: value",
    "ASIAPACIFICNORTHEAST1",
    "ap-southeast-1",
    "us-east-1",
    "arm64",
    "x86_64",
    "Darwin 24.1.0",
    "MacBookPro18,3",
    "memoryBytes 34359738368",
    "contextLength 200000",
    "cache hit 0.87",
    "Bearer",
    "sk-short",
    "data:text/plain,hello",
    "/usr/local/bin/node",
    "/Applications/Xcode.app/Contents/Developer",
    "/Users/alicex/Projects",
    "~/Library/Logs",
    "C:\\Program Files\\App",
};

// The loops below pass without checking anything if the table is emptied, so this sets a floor
// under its size. It is a lower bound and not an exact count, so adding entries needs no change
// here.
TEST(CleanCorpus, HasEnoughStrings)
{
    EXPECT_GE(std::size(ordinaryStrings), 100u);
}

// Free text and prompt bodies come back unchanged.
TEST(CleanCorpus, RedactionAndPromptBodiesLeaveOrdinaryTextAlone)
{
    // One letter short of the "/Users/alicex" entry: a plain prefix replacement would turn that
    // entry into "~x/Projects" and fail the test.
    const std::string home = "/Users/alice";
    for (const char* ordinary : ordinaryStrings) {
        EXPECT_EQ(OBXPrivacy::redact(ordinary, home), ordinary);
        // Each inner pair starts with a string, so the braces build nested objects and not arrays:
        // {"input":{"encoding":"utf8","text":...}}.
        const Json record = { { "input", { { "encoding", "utf8" }, { "text", ordinary } } } };
        const Json sanitised = OBXPrivacy::sanitizedPromptRecord(record, home);
        // The object is const, so operator[] cannot add a missing key and needs both "input" and
        // "text" to be there. The sanitiser has to keep the shape of the record as well as the
        // text.
        EXPECT_EQ(sanitised["input"]["text"], ordinary);
    }
}

// A value an identifier field accepts comes back as it was, never hashed.
TEST(CleanCorpus, IdentifierFieldsKeepOrdinaryIdentifiers)
{
    // One capture serves the whole loop. The expected result is the string itself, so it does not
    // depend on which random value was drawn.
    const OBXUUID capture = OBXUUID::random();
    for (const char* ordinary : ordinaryStrings) {
        // Strings that identifier() turns down are skipped. The test ties the two functions
        // together, and does not say which entries count as identifiers.
        if (OBXPrivacy::identifier(Json(ordinary))) {
            EXPECT_EQ(OBXPrivacy::admittedIdentifier(Json(ordinary), capture), ordinary) << ordinary;
        }
    }
}

} // namespace
