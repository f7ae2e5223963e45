// The IPTC fields a user edits, as one record: 26 single text fields and the two repeatable
// datasets, keywords and supplemental categories. The IPTC sheet holds the record read from the
// current picture and the record its pages edit; the merge below stands for several pictures
// edited at once.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

class CIptcData;

// Record-2 dataset numbers: the edited fields, and the others whose length or kind the writer
// knows.
enum IptcDataset : int
{
    kIptcRecordVersion = 0,
    kIptcObjectName = 5,
    kIptcEditStatus = 7,
    kIptcUrgency = 10,
    kIptcCategory = 15,
    kIptcSupplementalCategory = 20,
    kIptcFixtureIdentifier = 22,
    kIptcKeywords = 25,
    kIptcReleaseDate = 30,
    kIptcReleaseTime = 35,
    kIptcExpirationDate = 37,
    kIptcExpirationTime = 38,
    kIptcSpecialInstructions = 40,
    kIptcDateCreated = 55,
    kIptcTimeCreated = 60,
    kIptcDigitalCreationDate = 62,
    kIptcDigitalCreationTime = 63,
    kIptcOriginatingProgram = 65,
    kIptcProgramVersion = 70,
    kIptcObjectCycle = 75,
    kIptcByLine = 80,
    kIptcByLineTitle = 85,
    kIptcCity = 90,
    kIptcSubLocation = 92,
    kIptcProvinceState = 95,
    kIptcCountryCode = 100,
    kIptcCountryName = 101,
    kIptcTransmissionReference = 103,
    kIptcHeadline = 105,
    kIptcCredit = 110,
    kIptcSource = 115,
    kIptcCopyrightNotice = 116,
    kIptcContact = 118,
    kIptcCaption = 120,
    kIptcCaptionWriter = 122,
    kIptcRasterizedCaption = 125,
    kIptcPreviewFormat = 200,
    kIptcPreviewFormatVersion = 201,
    kIptcPreview = 202,
};

class IptcFields
{
public:
    // Every field and both lists empty.
    IptcFields();
    // Copied only through CopyFrom: the dataset map points into the record itself.
    IptcFields(const IptcFields&) = delete;
    IptcFields& operator=(const IptcFields&) = delete;

    // Each text as it is stored in its dataset; empty means no value.
    std::string objectName;
    std::string caption;
    std::string captionWriter;
    std::string headline;
    std::string specialInstructions;
    std::string city;
    std::string subLocation;
    std::string provinceState;
    std::string countryName;
    std::string countryCode;
    std::string transmissionReference;
    std::string dateCreated;  // eight digits: year, month, day
    std::string timeCreated;  // six digits, a sign, four digits of UTC offset
    std::string releaseDate;
    std::string releaseTime;
    std::string copyrightNotice;
    std::string byLine;
    std::string byLineTitle;
    std::string credit;
    std::string source;
    std::string editStatus;
    std::string fixtureIdentifier;
    std::string originatingProgram;
    std::string urgency;
    std::string objectCycle;
    std::string category;
    // In dataset order when read, in the page's list order when edited.
    std::vector<std::string> supplementalCategories;
    std::vector<std::string> keywords;

    // Fills the record from a picture's datasets: each field the text of the first dataset of
    // its number, the lists every dataset of theirs. No datasets give an all-empty record.
    void ReadFrom(const CIptcData& iptc);
    // Changes the datasets so that they hold the record, touching only what differs: a field
    // that differs from its first dataset replaces it (or appends one; an empty field over an
    // existing dataset leaves it with no bytes), then a changed keyword list and a changed
    // category list replace all their datasets.
    void WriteTo(CIptcData& iptc) const;
    void CopyFrom(const IptcFields& other);
    // Exact byte comparison of every field, then of both lists in order.
    bool IsEqual(const IptcFields& other) const;
    bool IsDifferent(const IptcFields& other) const { return !IsEqual(other); }

    // The single field that holds the dataset, null for a number the record does not edit
    // (20 and 25 included).
    std::string* Field(int dataset);
    const std::string* Field(int dataset) const;
    // The dataset numbers of the 26 single fields, ascending.
    static const std::vector<int>& SingleDatasets();

private:
    std::map<int, std::string IptcFields::*> m_map;
};

// Several pictures edited at once. Each single field shows the pictures' common value, or is
// mixed when they differ; the keyword and category lists show every entry of any picture, in
// first-seen order. Applying the edit to one picture writes only what the user changed, so a
// mixed field left alone keeps each picture's own value.
class IptcFieldsMerge
{
public:
    // Adds one picture's record; the first one added sets every value.
    void Add(const IptcFields& picture);
    size_t Count() const { return m_count; }

    // The merged values: a mixed field is empty here.
    const IptcFields& Merged() const { return m_merged; }
    // Datasets whose single fields differ among the pictures added.
    const std::set<int>& Mixed() const { return m_mixed; }
    bool IsMixed(int dataset) const { return m_mixed.count(dataset) != 0; }
    // For a list (20 or 25): whether the entry is in some pictures only.
    bool IsPartial(int dataset, const std::string& entry) const;

    // Changes one picture's record by the edit: every single field whose dataset is not in
    // stillMixed takes the edited value; a list loses the entries the edit removed from the
    // merged list and gains, at its end, the entries it added (when it lacks them).
    // stillMixed holds the mixed datasets the user left untouched.
    void ApplyTo(const IptcFields& edited, const std::set<int>& stillMixed,
                 IptcFields& picture) const;

private:
    IptcFields m_merged;
    std::set<int> m_mixed;
    std::map<std::string, size_t> m_keywordCounts;
    std::map<std::string, size_t> m_categoryCounts;
    size_t m_count = 0;
};
