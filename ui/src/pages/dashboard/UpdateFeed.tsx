// "Velmaris Updates": the releases, known issues and roadmap relayed by the
// dashboard proxy. Every body is outside text: cleaned, then shown as
// sanitised Markdown.
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { errorText, invoke } from '../../lib/bridge';
import { SafeMarkdown } from '../meeting/SafeMarkdown';
import { milestoneStatus, upcomingMilestones, type Milestone } from './dashboardFormat';
import { cleanIssueBody, cleanReleaseNotes, releaseName, releaseTag } from './feedCleaning';

const REFRESH_MS = 3600000;
const LONG_NOTES_LINES = 12;

interface Release {
  id: number;
  tag_name: string;
  name?: string | null;
  body?: string | null;
  published_at?: string | null;
}
interface Issue {
  id: number;
  title: string;
  body?: string | null;
  state: string;
}

interface Feed {
  releases: Release[];
  milestones: Milestone[];
  issues: Issue[];
  error: string | null;
}

export async function loadFeed(): Promise<Feed> {
  const [issues, milestones, releases] = await Promise.allSettled([
    invoke<Issue[]>('github_get_known_issues'),
    invoke<Milestone[]>('github_get_milestones'),
    invoke<Release[]>('github_get_releases'),
  ]);
  return {
    issues: issues.status === 'fulfilled' ? issues.value : [],
    milestones: milestones.status === 'fulfilled' ? milestones.value : [],
    releases: releases.status === 'fulfilled' ? releases.value : [],
    error: issues.status === 'rejected' ? errorText(issues.reason) : null,
  };
}

type Detail = { kind: 'issue'; issue: Issue } | { kind: 'milestone'; milestone: Milestone };

export function UpdateFeed() {
  const { t } = useTranslation();
  const [feed, setFeed] = useState<Feed | null>(null);
  const [issueTab, setIssueTab] = useState<'open' | 'closed'>('open');
  const [roadmapTab, setRoadmapTab] = useState<'upcoming' | 'completed'>('upcoming');
  const [detail, setDetail] = useState<Detail | null>(null);

  useEffect(() => {
    let alive = true;
    const load = () => void loadFeed().then((f) => alive && setFeed(f));
    load();
    const timer = setInterval(load, REFRESH_MS);
    return () => {
      alive = false;
      clearInterval(timer);
    };
  }, []);

  if (!feed) return null;
  const empty = feed.releases.length === 0 && feed.milestones.length === 0 && feed.issues.length === 0;
  if (feed.error && empty)
    return (
      <section data-testid="update-feed" className="mt-8">
        <h2 className="font-semibold">{t('dashboard.updates')}</h2>
        <p className="mt-2 text-sm text-gray-500">{t('dashboard.feedUnavailable')}</p>
      </section>
    );

  const issues = feed.issues.filter((i) => (issueTab === 'open' ? i.state === 'open' : i.state !== 'open'));
  const openIssues = feed.issues.filter((i) => i.state === 'open').length;
  const milestones =
    roadmapTab === 'upcoming' ? upcomingMilestones(feed.milestones) : feed.milestones.filter((m) => m.state === 'closed');

  return (
    <section data-testid="update-feed" className="mt-8">
      <h2 className="font-semibold">{t('dashboard.updates')}</h2>
      <div className="mt-3 grid grid-cols-3 gap-6">
        <div data-testid="whats-new" className="rounded-lg border border-gray-200 p-4">
          <h3 className="font-medium">{t('dashboard.whatsNew')}</h3>
          {feed.releases.length === 0 ? (
            <p className="text-sm text-gray-500">{t('dashboard.noReleasesYet')}</p>
          ) : (
            feed.releases.slice(0, 3).map((r, i) => <ReleaseView key={r.id} release={r} initiallyOpen={i === 0} />)
          )}
        </div>
        <div data-testid="known-issues" className="rounded-lg border border-gray-200 p-4">
          <h3 className="font-medium">{t('dashboard.knownIssues')}</h3>
          <Tabs
            value={issueTab}
            onChange={setIssueTab}
            options={[
              ['open', `${t('dashboard.activeTab')} (${openIssues})`],
              ['closed', t('dashboard.resolvedTab')],
            ]}
          />
          {issues.length === 0 ? (
            <p className="text-sm text-gray-500">{issueTab === 'open' ? t('dashboard.noActiveIssues') : t('dashboard.noResolvedIssues')}</p>
          ) : (
            <ul className="space-y-1">
              {issues.map((issue) => (
                <li key={issue.id}>
                  <button type="button" className="text-left text-sm hover:underline" onClick={() => setDetail({ kind: 'issue', issue })}>
                    {issue.title}
                  </button>
                </li>
              ))}
            </ul>
          )}
        </div>
        <div data-testid="roadmap" className="rounded-lg border border-gray-200 p-4">
          <h3 className="font-medium">{t('dashboard.roadmap')}</h3>
          <Tabs
            value={roadmapTab}
            onChange={setRoadmapTab}
            options={[
              ['upcoming', t('dashboard.upcomingTab')],
              ['completed', t('dashboard.completedTab')],
            ]}
          />
          {milestones.length === 0 ? (
            <p className="text-sm text-gray-500">{roadmapTab === 'upcoming' ? t('dashboard.noUpcomingFeatures') : t('dashboard.noCompletedFeatures')}</p>
          ) : (
            <ul className="space-y-1">
              {milestones.map((m) => (
                <li key={m.id} className="flex items-center gap-2 text-sm">
                  <button type="button" className="text-left hover:underline" onClick={() => setDetail({ kind: 'milestone', milestone: m })}>
                    {m.title}
                  </button>
                  <span className="rounded bg-gray-100 px-1 text-xs">{t(`dashboard.status.${milestoneStatus(m)}`)}</span>
                </li>
              ))}
            </ul>
          )}
        </div>
      </div>
      {detail ? <DetailDialog detail={detail} onClose={() => setDetail(null)} /> : null}
    </section>
  );
}

function Tabs<T extends string>({ value, onChange, options }: { value: T; onChange: (v: T) => void; options: [T, string][] }) {
  return (
    <div role="tablist" className="my-2 flex gap-1">
      {options.map(([key, label]) => (
        <button
          key={key}
          role="tab"
          type="button"
          aria-selected={value === key}
          onClick={() => onChange(key)}
          className={`rounded px-2 py-0.5 text-xs ${value === key ? 'bg-gray-900 text-white' : 'bg-gray-100'}`}
        >
          {label}
        </button>
      ))}
    </div>
  );
}

function ReleaseView({ release, initiallyOpen }: { release: Release; initiallyOpen: boolean }) {
  const { t, i18n } = useTranslation();
  const [open, setOpen] = useState(initiallyOpen);
  const [more, setMore] = useState(false);
  const notes = cleanReleaseNotes(release.body ?? '');
  const long = notes.split('\n').length > LONG_NOTES_LINES;
  const date = release.published_at ? new Date(release.published_at) : null;
  return (
    <article data-release={release.tag_name} className="mt-2 border-t border-gray-100 pt-2">
      <button type="button" className="flex w-full items-baseline gap-2 text-left" onClick={() => setOpen((o) => !o)}>
        <span className="font-mono text-sm font-semibold">{releaseTag(release.tag_name)}</span>
        {release.name ? <span className="text-sm">{releaseName(release.name)}</span> : null}
        {date && !Number.isNaN(date.getTime()) ? (
          <span className="ml-auto text-xs text-gray-500">{date.toLocaleDateString(i18n.language)}</span>
        ) : null}
      </button>
      {open ? (
        notes ? (
          <div className={long && !more ? 'max-h-48 overflow-hidden' : undefined}>
            <SafeMarkdown text={notes} />
          </div>
        ) : (
          <p className="text-sm text-gray-500">{t('dashboard.noReleaseNotes')}</p>
        )
      ) : null}
      {open && long && !more ? (
        <button type="button" className="text-xs underline" onClick={() => setMore(true)}>
          {t('dashboard.readMore')}
        </button>
      ) : null}
    </article>
  );
}

function DetailDialog({ detail, onClose }: { detail: Detail; onClose: () => void }) {
  const { t } = useTranslation();
  const isIssue = detail.kind === 'issue';
  const title = isIssue ? detail.issue.title : detail.milestone.title;
  const body = isIssue ? cleanIssueBody(detail.issue.body) : (detail.milestone.description ?? '');
  const state = isIssue
    ? detail.issue.state === 'open'
      ? t('common.active')
      : t('dashboard.resolved')
    : t(`dashboard.status.${milestoneStatus(detail.milestone)}`);
  return (
    <div role="dialog" aria-modal="true" aria-label={isIssue ? t('dashboard.issueDetails') : t('dashboard.milestoneDetails')} className="fixed inset-0 z-40 flex items-center justify-center bg-black/30" onClick={onClose}>
      <div className="max-h-[70vh] w-[32rem] overflow-y-auto rounded bg-white p-4 shadow-lg" onClick={(e) => e.stopPropagation()}>
        <p className="text-xs text-gray-500">
          {isIssue ? t('dashboard.issueDetails') : t('dashboard.milestoneDetails')} · {state}
        </p>
        <h3 className="mt-1 font-semibold">{title}</h3>
        <div data-testid="detail-body" className="mt-2">
          {body ? <SafeMarkdown text={body} /> : <p className="text-sm text-gray-500">{isIssue ? t('dashboard.noAdditionalDetails') : t('dashboard.noDescription')}</p>}
        </div>
        <div className="mt-3 flex justify-end">
          <button type="button" className="px-3 py-1 text-sm" onClick={onClose}>
            {t('common.close')}
          </button>
        </div>
      </div>
    </div>
  );
}
