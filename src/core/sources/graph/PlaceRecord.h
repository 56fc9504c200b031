#pragma once

#include <QString>

// The fields read from one place object: the place id and the 16 business values of a lead.
struct PlaceRecord
{
    QString FBID;
    QString BBusinessName;
    QString BTalkingAbout;
    QString BCheckins;
    QString BFAddress;
    QString BAddress;
    QString BCity;
    QString BState;
    QString BZip;
    QString BCountry;
    QString BPhone;
    QString BEmail;
    QString BWeb;
    QString BLat;
    QString BLong;
    QString BMapLink;
    QString BDetails;
};
