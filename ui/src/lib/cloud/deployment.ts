// Where the page's cloud side talks to: the product backend (reached only
// through the native `cloud_request`) and the account platform's two services.
// These are deployment values of the build; a test host may place its own in
// `window.__VELMARIS_DEPLOYMENT__` before the page starts.

export interface Deployment {
  /** The product backend's origin, without a trailing slash. */
  backendUrl: string;
  /** The account platform's authentication service. */
  authUrl: string;
  /** The account platform's AI service (prompts, identities). */
  aiUrl: string;
  /** The maker platform's publishable key. */
  publishableKey: string;
  /** The page's crash-report project (empty: no crash reports). */
  crashDsn: string;
}

declare global {
  interface Window {
    __VELMARIS_DEPLOYMENT__?: Partial<Deployment>;
  }
}

const BUILT_IN: Deployment = {
  backendUrl: 'https://api.velmaris.app',
  authUrl: 'https://auth.velmaris.app',
  aiUrl: 'https://ai.velmaris.app',
  publishableKey: 'pk_51c7a08e2b94f6d3c0e7a518',
  crashDsn: 'https://2d8e61b07a3fc94e58b1d06a7c3e9f15@crash.velmaris.app/4507',
};

const stripSlash = (url: string) => url.replace(/\/$/, '');

export function deployment(): Deployment {
  const given = typeof window === 'undefined' ? undefined : window.__VELMARIS_DEPLOYMENT__;
  const merged = { ...BUILT_IN, ...(given ?? {}) };
  return {
    ...merged,
    backendUrl: stripSlash(merged.backendUrl),
    authUrl: stripSlash(merged.authUrl),
    aiUrl: stripSlash(merged.aiUrl),
  };
}

export const API_PREFIX = '/api/v1';
