/*
 * Moves IPTC text between a picture's datasets and a record of plain strings, and merges several
 * such records for a joint edit. One table, m_map, ties dataset numbers to fields; reading,
 * writing, copying, comparing and merging the single fields all run through it, while the two
 * lists are handled by name beside it. For a joint edit, Add must first see every picture's
 * record, since the merged lists decide in ApplyTo what counts as removed or added.
 */
#include "main/metadata/iptc/IptcFields.h"

#include <algorithm>

#include "main/metadata/iptc/IptcData.h"

// The values are pointers to members, not addresses, so an entry from one record's map can be
// applied to another record. A single field left out here would be skipped by everything that
// loops over the map.
IptcFields::IptcFields()
    : m_map{
          {kIptcObjectName, &IptcFields::objectName},
          {kIptcEditStatus, &IptcFields::editStatus},
          {kIptcUrgency, &IptcFields::urgency},
          {kIptcCategory, &IptcFields::category},
          {kIptcFixtureIdentifier, &IptcFields::fixtureIdentifier},
          {kIptcReleaseDate, &IptcFields::releaseDate},
          {kIptcReleaseTime, &IptcFields::releaseTime},
          {kIptcSpecialInstructions, &IptcFields::specialInstructions},
          {kIptcDateCreated, &IptcFields::dateCreated},
          {kIptcTimeCreated, &IptcFields::timeCreated},
          {kIptcOriginatingProgram, &IptcFields::originatingProgram},
          {kIptcObjectCycle, &IptcFields::objectCycle},
          {kIptcByLine, &IptcFields::byLine},
          {kIptcByLineTitle, &IptcFields::byLineTitle},
          {kIptcCity, &IptcFields::city},
          {kIptcSubLocation, &IptcFields::subLocation},
          {kIptcProvinceState, &IptcFields::provinceState},
          {kIptcCountryCode, &IptcFields::countryCode},
          {kIptcCountryName, &IptcFields::countryName},
          {kIptcTransmissionReference, &IptcFields::transmissionReference},
          {kIptcHeadline, &IptcFields::headline},
          {kIptcCredit, &IptcFields::credit},
          {kIptcSource, &IptcFields::source},
          {kIptcCopyrightNotice, &IptcFields::copyrightNotice},
          {kIptcCaption, &IptcFields::caption},
          {kIptcCaptionWriter, &IptcFields::captionWriter},
      }
{
}

const std::vector<int>& IptcFields::SingleDatasets()
{
    // Built once, on the first call, from a temporary record; the map's key order makes the
    // numbers ascending.
    static const std::vector<int> numbers = [] {
        const IptcFields record;
        std::vector<int> all;
        for (const auto& entry : record.m_map) all.push_back(entry.first);
        return all;
    }();
    return numbers;
}

std::string* IptcFields::Field(int dataset)
{
    const auto it = m_map.find(dataset);
    return it == m_map.end() ? nullptr : &(this->*(it->second));
}

const std::string* IptcFields::Field(int dataset) const
{
    const auto it = m_map.find(dataset);
    return it == m_map.end() ? nullptr : &(this->*(it->second));
}

void IptcFields::ReadFrom(const CIptcData& iptc)
{
    // Every field is assigned, so a reused record keeps no old value: a missing dataset gives an
    // empty text.
    for (const auto& [dataset, member] : m_map) this->*member = iptc.GetText(dataset);
    keywords = iptc.GetAll(kIptcKeywords);
    supplementalCategories = iptc.GetAll(kIptcSupplementalCategory);
}

void IptcFields::WriteTo(CIptcData& iptc) const
{
    // Only what differs is touched, so datasets the record does not edit, a second dataset of
    // a single-valued number and the order of the untouched ones all stay as they were.
    for (const auto& [dataset, member] : m_map) {
        // An absent dataset reads as empty: an empty field adds nothing, and an empty field
        // over an existing dataset leaves it with no bytes rather than removing it.
        const std::string& value = this->*member;
        if (iptc.GetText(dataset) != value) iptc.SetText(dataset, value);
    }
    // SetAll moves a list's datasets to the end, so an unchanged list is left alone. The
    // comparison includes order, so reordering alone rewrites the list.
    if (iptc.GetAll(kIptcKeywords) != keywords) iptc.SetAll(kIptcKeywords, keywords);
    if (iptc.GetAll(kIptcSupplementalCategory) != supplementalCategories)
        iptc.SetAll(kIptcSupplementalCategory, supplementalCategories);
}

void IptcFields::CopyFrom(const IptcFields& other)
{
    if (&other == this) return;
    // Field cannot return null here because every record's map has the same keys.
    for (const auto& [dataset, member] : other.m_map) *Field(dataset) = other.*member;
    keywords = other.keywords;
    supplementalCategories = other.supplementalCategories;
}

bool IptcFields::IsEqual(const IptcFields& other) const
{
    for (const auto& [dataset, member] : m_map)
        if (this->*member != *other.Field(dataset)) return false;
    return keywords == other.keywords && supplementalCategories == other.supplementalCategories;
}

namespace {

// Appends the entries of `entries` that `merged` lacks, counting each entry once per picture.
void MergeList(const std::vector<std::string>& entries, std::vector<std::string>& merged,
               std::map<std::string, size_t>& counts)
{
    std::set<std::string> seen;
    for (const std::string& entry : entries) {
        // A keyword held twice by one of two pictures would otherwise count 2 of 2 and look common
        // to both.
        if (!seen.insert(entry).second) continue;
        if (counts[entry]++ == 0) merged.push_back(entry);
    }
}

// Applies the difference between merged and edited, not the edited list itself. With merged {a,
// b}, edited {b, c} and a picture holding {a}, a is erased and c appended, giving {c}; b was
// already merged, so the picture does not gain it.
void ApplyList(const std::vector<std::string>& merged, const std::vector<std::string>& edited,
               std::vector<std::string>& picture)
{
    const auto contains = [](const std::vector<std::string>& list, const std::string& entry) {
        return std::find(list.begin(), list.end(), entry) != list.end();
    };
    std::erase_if(picture, [&](const std::string& entry) {
        return contains(merged, entry) && !contains(edited, entry);
    });
    // The picture is searched again after each append, so an entry repeated in the edit is added
    // once.
    for (const std::string& entry : edited)
        if (!contains(merged, entry) && !contains(picture, entry)) picture.push_back(entry);
}

}  // namespace

void IptcFieldsMerge::Add(const IptcFields& picture)
{
    if (m_count == 0) {
        m_merged.CopyFrom(picture);
        // MergeList refills both lists together with their counts; entries left here would be
        // appended a second time.
        m_merged.keywords.clear();
        m_merged.supplementalCategories.clear();
    } else {
        for (int dataset : IptcFields::SingleDatasets()) {
            if (m_mixed.count(dataset)) continue;
            std::string& merged = *m_merged.Field(dataset);
            if (merged != *picture.Field(dataset)) {
                // Empty alone does not mean mixed, as all pictures may lack the value; m_mixed
                // tells the two apart.
                merged.clear();
                m_mixed.insert(dataset);
            }
        }
    }
    MergeList(picture.keywords, m_merged.keywords, m_keywordCounts);
    MergeList(picture.supplementalCategories, m_merged.supplementalCategories, m_categoryCounts);
    ++m_count;
}

bool IptcFieldsMerge::IsPartial(int dataset, const std::string& entry) const
{
    const std::map<std::string, size_t>* counts = nullptr;
    if (dataset == kIptcKeywords)
        counts = &m_keywordCounts;
    else if (dataset == kIptcSupplementalCategory)
        counts = &m_categoryCounts;
    if (!counts) return false;
    const auto it = counts->find(entry);
    // An entry found in 2 of 3 pictures is partial; an unknown entry is not.
    return it != counts->end() && it->second < m_count;
}

void IptcFieldsMerge::ApplyTo(const IptcFields& edited, const std::set<int>& stillMixed,
                              IptcFields& picture) const
{
    // A mixed field missing from stillMixed is overwritten even when its edited value is empty,
    // which is how a user clears it in all pictures.
    for (int dataset : IptcFields::SingleDatasets())
        if (!stillMixed.count(dataset)) *picture.Field(dataset) = *edited.Field(dataset);
    ApplyList(m_merged.keywords, edited.keywords, picture.keywords);
    ApplyList(m_merged.supplementalCategories, edited.supplementalCategories,
              picture.supplementalCategories);
}
