// from-markdown on a 5 MB Markdown document against md4c's own HTML rendering of the same bytes: the document is
// the READMEs of the corpus (headings, lists, tables, code, links) repeated, so every construct is in the mix.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <md4c-html.h>

#include "core/document.h"
#include "core/writer.h"
#include "markdown/markdown.h"

#ifndef TB_MARKDOWN_CORPUS
#define TB_MARKDOWN_CORPUS TB_CORPUS "/markdown"
#endif

namespace {

const QByteArray& FiveMegabytes()
{
    static const QByteArray doc = [] {
        QByteArray one;
        const QDir dir(QStringLiteral(TB_MARKDOWN_CORPUS));
        for (const QString& name : dir.entryList({QStringLiteral("*.md")}, QDir::Files, QDir::Name)) {
            QFile f(dir.filePath(name));
            if (f.open(QIODevice::ReadOnly))
                one += f.readAll() + "\n\n";
        }
        if (one.isEmpty()) // without the corpus: a made-up README of the same kinds of blocks
            one = "# Tool\n\nSome *text* with `code` and a [link](https://example.org).\n\n## Usage\n\n"
                  "* one item\n* two **items**\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\n```\nld a,1\n```\n\n";
        QByteArray doc;
        while (doc.size() < 5 * 1000 * 1000)
            doc += one;
        return doc;
    }();
    return doc;
}

void BM_FromMarkdown(benchmark::State& state)
{
    const QByteArray& md = FiveMegabytes();
    for (auto _ : state) {
        TMarkdownGuide g = FromMarkdown({{QStringLiteral("/bench/README.md"), md}}, {});
        benchmark::DoNotOptimize(g.Doc->NodeCount());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * md.size());
}
BENCHMARK(BM_FromMarkdown)->Unit(benchmark::kMillisecond);

// The whole command's work in memory: conversion and the Guide text the writer makes of it.
void BM_FromMarkdownToGuideText(benchmark::State& state)
{
    const QByteArray& md = FiveMegabytes();
    for (auto _ : state) {
        TMarkdownGuide g = FromMarkdown({{QStringLiteral("/bench/README.md"), md}}, {});
        benchmark::DoNotOptimize(GuideText(*g.Doc, {}));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * md.size());
}
BENCHMARK(BM_FromMarkdownToGuideText)->Unit(benchmark::kMillisecond);

void BM_Md4cHtml(benchmark::State& state)
{
    const QByteArray& md = FiveMegabytes();
    for (auto _ : state) {
        QByteArray html;
        html.reserve(md.size() * 2);
        md_html(
            md.constData(), MD_SIZE(md.size()),
            [](const MD_CHAR* text, MD_SIZE size, void* out) { static_cast<QByteArray*>(out)->append(text, size); },
            &html, MD_DIALECT_GITHUB, 0);
        benchmark::DoNotOptimize(html.size());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * md.size());
}
BENCHMARK(BM_Md4cHtml)->Unit(benchmark::kMillisecond);

} // namespace
